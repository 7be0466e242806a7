#!/usr/bin/env bash
# Checks the Windows zip made from a build folder: it holds, at its top (where "Extract
# All" puts them straight into the folder it makes), the two exes, the samples folder (an
# 8-bit bitmap and a picture with transparency, to drop first) and a README.txt whose lines all end in CR LF (Notepad before Windows 10 1809 shows bare LF as
# one line) and which names the version the exes carry in their version resource.
# Usage: check-windows-zip.sh BUILD_DIR ZIP
set -uo pipefail
build=$1 zip=$2
ok=0
fail() { echo "$1"; ok=1; }
[ -f "$zip" ] || { echo "no zip at $zip"; exit 1; }
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
[ "$listing" = "README.txt kestrivel-batch.exe kestrivel.exe samples/hero_c.png samples/sprite_c.bmp " ] ||
  fail "$zip: holds $listing"
lines=$(unzip -p "$zip" README.txt | wc -l)
crlf=$(unzip -p "$zip" README.txt | grep -c $'\r$')
[ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "README.txt: $crlf of $lines lines end in CR LF"
version=$(wrestool -x --raw --type=16 "$build/kestrivel.exe" | strings -el | grep -A1 -x FileVersion | tail -n 1)
[ -n "$version" ] || fail "kestrivel.exe carries no FileVersion"
unzip -p "$zip" README.txt | head -n 1 | grep -q "^KESTRIVEL $version " ||
  fail "README.txt does not begin with the exe's version, $version"
((ok == 0)) && echo "$zip: README.txt in CR LF ($lines lines), version $version as in kestrivel.exe"
exit $ok
