#!/usr/bin/env bash
# Checks the two shipped 32-bit exes in a build folder for what they are: PE32; kestrivel.exe
# a console program, kestrivel-batch.exe one with no console; imports only from the DLLs
# every Windows has (KERNEL32, USER32 and msvcrt, the C runtime; ole32, through which the
# Windows Imaging Component reads pictures; the batch's progress window adds COMCTL32 and
# GDI32, and SHELL32 to open the report), among them the wide program path and arguments and the
# message box; and that each carries its icon group, its version and a manifest for x86
# with the UTF-8 code page and common controls 6.
# Usage: check-windows-exe.sh BUILD_DIR
set -uo pipefail
build=$1
ok=0
fail() { echo "$1"; ok=1; }

check_exe() {  # check_exe EXE SUBSYSTEM DLLS
  local exe=$1 subsystem=$2 expected_dlls=$3 dump dlls resources manifest version icons
  dump=$(i686-w64-mingw32-objdump -p "$exe") || { fail "$exe: cannot be read"; return; }
  grep -q 'Magic.*010b.*(PE32)' <<<"$dump" || fail "$exe: not PE32"
  grep -q "Subsystem.*($subsystem)" <<<"$dump" || fail "$exe: not a $subsystem program"
  dlls=$(grep 'DLL Name:' <<<"$dump" | awk '{ print $3 }' | sort -f | tr '\n' ' ')
  echo "$exe: $(stat -c %s "$exe") bytes, imports: $dlls"
  [ "$dlls" = "$expected_dlls" ] || fail "$exe: unexpected imports: $dlls"
  for call in GetModuleFileNameW __wgetmainargs MessageBoxA MessageBoxW; do
    grep -qE "^\s+[0-9a-f]+\s+[0-9]+\s+$call$" <<<"$dump" || fail "$exe: does not import $call"
  done
  # No narrow file call: every name goes to the system in UTF-16.
  local narrow
  narrow=$(grep -oE "\s(CreateFileA|MoveFileExA|DeleteFileA|GetModuleFileNameA|FindFirstFileA|FindFirstFileExA|GetFileAttributesA|fopen|_open)$" <<<"$dump" | tr -d ' \t' | tr '\n' ' ')
  [ -z "$narrow" ] || fail "$exe: imports narrow file calls: $narrow"

  # Resources: type 14 is an icon group, 16 a version, 24 a manifest.
  resources=$(wrestool -l "$exe") || fail "$exe: no resources"
  for type in 14 16 24; do
    grep -q -- "--type=$type " <<<"$resources" || fail "$exe: no resource of type $type"
  done
  manifest=$(wrestool -x --raw --type=24 "$exe" | tr -d '\r')
  grep -q '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
    <<<"$manifest" || fail "$exe: the manifest does not set the UTF-8 code page"
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
    fail "$exe: the manifest does not ask for common controls 6"
  grep -qE "name=\"$(basename "$exe" .exe)\" version=\"[0-9.]+\"\s*\$" <<<"$manifest" &&
    grep -q 'processorArchitecture="x86"/>' <<<"$manifest" ||
    fail "$exe: the manifest does not name the exe and its architecture, x86"
  version=$(wrestool -x --raw --type=16 "$exe" | strings -el)
  grep -q 'KESTRIVEL' <<<"$version" || fail "$exe: the version does not name the product"
  grep -qx "$(basename "$exe")" <<<"$version" || fail "$exe: the version does not name the file"
  icons=$(wrestool -x --raw --type=14 "$exe" | od -An -tu2 -j4 -N2 | tr -d ' ')
  [ "$icons" = 4 ] || fail "$exe: the icon group holds $icons images, not 4"
}

check_exe "$build/kestrivel.exe" "Windows CUI" "KERNEL32.dll msvcrt.dll ole32.dll USER32.dll "
check_exe "$build/kestrivel-batch.exe" "Windows GUI" \
  "COMCTL32.DLL GDI32.dll KERNEL32.dll msvcrt.dll ole32.dll SHELL32.dll USER32.dll "
exit $ok
