#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the native suite, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the shipped 32-bit
# Windows exe and its suite under 32-bit wine, the portable Linux archive and its
# launcher, the fuzzers for a bounded time, the code checks, the release's workflows
# and archives (build/dist), and a checkout as Git for Windows makes it. Ends with one
# summary line.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
passed=0 failed=0 failures=()

step() {  # step NAME COMMAND...: runs one step, noting whether it passed
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1)); echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1)); failures+=("$name"); echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

build() {  # build DIR CMAKE-ARGS...: configure and build one tree, as a user would
  local dir=$1; shift
  cmake -S "$root" -B "$root/build/$dir" "$@" >/dev/null && cmake --build "$root/build/$dir" -j "$jobs"
}

# Each build and its suite through the script the Windows job of the CI workflow runs too.
native() {
  scripts/suite.sh native -DCMAKE_BUILD_TYPE=Release
}

# This toolchain's AddressSanitizer cannot place its shadow memory when the kernel spreads
# mappings over more than 28 random bits; the suite then runs without address randomisation.
sanitized() {
  local norandom=()
  if (($(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28) > 28)); then
    echo "address randomisation is off for this step: the kernel's mmap_rnd_bits is over 28"
    norandom=(setarch "$(uname -m)" -R)
  fi
  # -O1, as AddressSanitizer's documentation suggests, and line tables only (-g1): reports keep
  # their file and line, and the build takes about half the time of -O2 with full debug data.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${norandom[@]}" scripts/suite.sh sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIVEL_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
}

# The Windows program. The shipped 32-bit exe is built with its tests, checked for what it
# is and zipped with its test kit (into build/dist, with its sum, as a release publishes it)
# on every machine; where 32-bit programs run, its suite runs under 32-bit wine, and the
# end-to-end suite on the zip's exes unpacked, with the kit's helpers, as the CI workflow's
# Windows job runs it on Windows itself. Its 64-bit twin, the same sources, runs the same
# suite under 64-bit wine everywhere. One line says what ran.
windows_suites=""
windows() {
  local reference=(-DKESTRIVEL_REFERENCE_MASK="$root/build/native/tests/reference_mask")
  local i686 x86_64 reason zip unpacked
  reason=$(scripts/no-32bit-reason.sh)
  if ! zip=$(scripts/windows-zip.sh build/dist "${reference[@]}"); then
    i686="i686 build, check or zip FAILED"
  elif [ -n "$reason" ]; then
    echo "the i686 suite is not run: $reason"
    i686="i686 not run ($reason)"
  elif unpacked=$(mktemp -d) && unzip -q "$zip" -d "$unpacked/program" &&
    unzip -q build/kit/kestrivel-windows-test-kit.zip -d "$unpacked/kit" &&
    ctest --test-dir build/win32 --output-on-failure -E '^windows_' &&
    KESTRIVEL_REFERENCE_MASK="$root/build/native/tests/reference_mask" WINEPREFIX="$root/build/win32/wineprefix" \
      WINEARCH=win32 WINELOADER=/usr/lib/wine/wine WINEDEBUG=-all \
      tests/windows_e2e.sh wine "$unpacked/program" "$unpacked/kit" "$root" cli names; then
    i686="i686 under 32-bit wine passed"
  else
    i686="i686 under 32-bit wine FAILED"
  fi
  [ -n "${unpacked:-}" ] && rm -rf "$unpacked"
  if scripts/suite.sh win64 --toolchain "$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    "${reference[@]}"; then
    x86_64="x86_64 under 64-bit wine passed"
  else
    x86_64="x86_64 under 64-bit wine FAILED"
  fi
  windows_suites="windows suites: $i686; $x86_64"
  echo "$windows_suites"
  [[ "$windows_suites" != *FAILED* ]]
}

# The portable Linux archive, made into build/dist with its sum as a release publishes it,
# unpacked and used; the launcher script it carries.
linux_archive() {
  local archive
  archive=$(scripts/package.sh build/native build/dist) &&
    tests/linux_archive_test.sh "$archive" build/native "$root"
}

# What a version tag runs: the workflow files, checked by a validator of GitHub's schema,
# and the release's archives and sums, checked as the publishing script checks them.
release() {
  local version status=0 workflow
  version=$(sed -n -E 's/^project\(kestrivel VERSION ([0-9.]+) .*/\1/p' CMakeLists.txt)
  for workflow in .github/workflows/*.yml; do
    action-validator "$workflow" && echo "$workflow: valid" || status=1
  done
  scripts/publish-release.sh --dry-run "v$version" build/dist || status=1
  return $status
}

# Each fuzzer for FUZZ_SECONDS (default 30) from its seeds in fuzz/corpus, as many at a
# time as there are cores (each is one process); any finding fails.
fuzz() {
  CC=clang CXX=clang++ build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIVEL_FUZZ=ON \
    -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || return 1
  local names=(convert naming settings picture) name status=0
  printf '%s\n' "${names[@]}" | xargs -I '{}' -P "$jobs" sh -c '
    mkdir -p "build/fuzz/corpus-$1"
    cd build/fuzz &&  # where a finding is written
      "fuzz/$1_fuzzer" -max_total_time="$2" -print_final_stats=1 "corpus-$1" "../../fuzz/corpus/$1" \
        >"$1.log" 2>&1' fuzz '{}' "${FUZZ_SECONDS:-30}" || status=1
  for name in "${names[@]}"; do
    echo "$name: $(grep -h 'number_of_executed_units' "build/fuzz/$name.log") $(grep -h -m1 -E 'ERROR|property|differs|reference|Test unit written' "build/fuzz/$name.log")"
  done
  return $status
}

lint() {
  cmake -S "$root" -B build/native -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null && scripts/lint.sh
}

scripts/install-deps.sh || { echo "installing the dependencies failed"; exit 1; }
# The tests start programs from scratch folders under the temporary folder; where that is
# mounted noexec, they use one in the build tree.
if findmnt -no OPTIONS --target "${TMPDIR:-/tmp}" 2>/dev/null | grep -qw noexec; then
  export TMPDIR="$root/build/tmp"
  mkdir -p "$TMPDIR"
  echo "the temporary folder allows no programs to run: the tests use $TMPDIR"
fi
# No test may wait on a window: every message then goes to standard error instead.
unset DISPLAY WAYLAND_DISPLAY
rm -rf build/dist  # the archives of this run only
step "native build and tests" native
step "demo, as a newcomer runs it" tests/demo_test.sh "$root"
step "sanitizer build and tests" sanitized
step "windows exe and its 64-bit twin, their tests under wine, and zip" windows
step "linux archive and launcher" linux_archive
step "fuzzers" fuzz
step "clang-format, clang-tidy, cppcheck" lint
step "release workflows, archives and sums" release
step "a checkout as Git for Windows makes it" tests/checkout_test.sh "$root"

if [ -n "$windows_suites" ]; then echo "$windows_suites"; fi
if ((failed > 0)); then printf 'failed step: %s\n' "${failures[@]}"; fi
echo "steps: $passed passed, $failed failed"
((failed == 0))
