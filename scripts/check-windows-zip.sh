#!/usr/bin/env bash
# Checks the Windows zip in a build folder: it holds the two exes and a README.txt whose
# lines all end in CR LF (Notepad before Windows 10 1809 shows bare LF as one line) and
# which names the version the exes carry in their version resource.
# Usage: check-windows-zip.sh BUILD_DIR
set -uo pipefail
build=$1
ok=0
fail() { echo "$1"; ok=1; }
zip=$(ls "$build"/kestrivel-*-windows.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "no zip in $build"; exit 1; }
listing=$(unzip -Z1 "$zip")
for name in kestrivel.exe kestrivel-batch.exe README.txt; do
  grep -q "/$name\$" <<<"$listing" || fail "$zip: no $name"
done
lines=$(unzip -p "$zip" '*/README.txt' | wc -l)
crlf=$(unzip -p "$zip" '*/README.txt' | grep -c $'\r$')
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
version=$(wrestool -x --raw --type=16 "$build/kestrivel.exe" | strings -el | grep -A1 -x FileVersion | tail -n 1)
[ -n "$version" ] || fail "kestrivel.exe carries no FileVersion"
unzip -p "$zip" '*/README.txt' | head -n 1 | grep -q "^KESTRIVEL $version " ||
  fail "README.txt does not begin with the exe's version, $version"
((ok == 0)) && echo "$zip: README.txt in CR LF ($lines lines), version $version as in kestrivel.exe"
exit $ok
