#!/usr/bin/env bash
# Checks the shipped 32-bit exe for what it is: PE32, console subsystem, imports only from
# KERNEL32.dll, USER32.dll and msvcrt.dll (the C runtime every Windows has), among them
# GetModuleFileNameA and MessageBoxA; and that it carries its icon group, its version and
# its manifest with the UTF-8 code page.
set -uo pipefail
exe=$1
dump=$(i686-w64-mingw32-objdump -p "$exe") || exit 1
ok=0
fail() { echo "$exe: $1"; ok=1; }
grep -q 'Magic.*010b.*(PE32)' <<<"$dump" || fail "not PE32"
grep -q 'Subsystem.*00000003.*(Windows CUI)' <<<"$dump" || fail "not a console program"
dlls=$(grep 'DLL Name:' <<<"$dump" | awk '{ print $3 }' | sort -f | tr '\n' ' ')
echo "$exe: $(stat -c %s "$exe") bytes, imports: $dlls"
[ "$dlls" = "KERNEL32.dll msvcrt.dll USER32.dll " ] || fail "unexpected imports: $dlls"
for call in GetModuleFileNameA MessageBoxA; do
  grep -qE "^\s+[0-9a-f]+\s+[0-9]+\s+$call$" <<<"$dump" || fail "does not import $call"
done

# Resources: type 14 is an icon group, 16 a version, 24 a manifest.
resources=$(wrestool -l "$exe") || fail "no resources"
for type in 14 16 24; do
  grep -q -- "--type=$type " <<<"$resources" || fail "no resource of type $type"
done
echo "$exe: resources: $(grep -o -- '--type=[0-9]*' <<<"$resources" | sort -u | tr '\n' ' ')"
manifest=$(wrestool -x --raw --type=24 "$exe" | tr -d '\r')
grep -q '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
  <<<"$manifest" || fail "the manifest does not set the UTF-8 code page"
grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
  fail "the manifest does not ask for common controls 6"
version=$(wrestool -x --raw --type=16 "$exe" | strings -el)
grep -q 'KESTRIVEL' <<<"$version" || fail "the version does not name the product"
icons=$(wrestool -x --raw --type=14 "$exe" | od -An -tu2 -j4 -N2 | tr -d ' ')
[ "$icons" = 4 ] || fail "the icon group holds $icons images, not 4"
exit $ok
