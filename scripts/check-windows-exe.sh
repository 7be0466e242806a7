#!/usr/bin/env bash
# Checks the shipped 32-bit exe without running it: PE32, console subsystem, and imports
# only from KERNEL32.dll, USER32.dll and msvcrt.dll, the C runtime every Windows has.
set -uo pipefail
exe=$1
dump=$(i686-w64-mingw32-objdump -p "$exe") || exit 1
ok=0
grep -q 'Magic.*010b.*(PE32)' <<<"$dump" || { echo "not PE32"; ok=1; }
grep -q 'Subsystem.*00000003.*(Windows CUI)' <<<"$dump" || { echo "not a console program"; ok=1; }
dlls=$(grep 'DLL Name:' <<<"$dump" | awk '{ print $3 }' | sort -f | tr '\n' ' ')
echo "$exe: $(stat -c %s "$exe") bytes, imports: $dlls"
[ "$dlls" = "KERNEL32.dll msvcrt.dll USER32.dll " ] || { echo "unexpected imports: $dlls"; ok=1; }
exit $ok
