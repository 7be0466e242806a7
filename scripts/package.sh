#!/usr/bin/env bash
# Makes the archive a user downloads from a built tree, as a release publishes it: the
# Windows zip from a Windows tree, the Linux tar.gz from a Linux one (cpack, with the
# generator the tree was configured for), moved into OUT_DIR beside its SHA-256 sum in the
# form `sha256sum -c` reads. Prints the archive's path.
# Usage: package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -f "$build"/kestrivel-*.zip "$build"/kestrivel-*.tar.gz
(cd "$build" && cpack >/dev/null)
shopt -s nullglob
archives=("$build"/kestrivel-*.zip "$build"/kestrivel-*.tar.gz)
[ "${#archives[@]}" -eq 1 ] || { echo "cpack made no single archive in $build" >&2; exit 1; }
archive=${archives[0]}
name=$(basename "$archive")
mv "$archive" "$out/$name"
(cd "$out" && sha256sum "$name" >"$name.sha256")
echo "$out/$name"
