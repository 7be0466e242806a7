#!/usr/bin/env bash
# Configures and builds one tree under build/ and runs its tests: what the test command does
# for each of its builds, and what the Windows job of the CI workflow does on a real
# Windows machine (in an MSYS2 shell). The tests are asked for, so a machine without
# GoogleTest fails here instead of building no test.
# Usage: suite.sh NAME [CMAKE-ARGS...]   (--build-only as NAME's follower skips the tests)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1
shift
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build/$name" -DBUILD_TESTING=ON "$@" >/dev/null &&
  cmake --build "$root/build/$name" --parallel "$jobs" || exit 1
((build_only == 1)) && exit 0
ctest --test-dir "$root/build/$name" --output-on-failure --parallel "$jobs"
