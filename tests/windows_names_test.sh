#!/usr/bin/env bash
# Names on the Windows that still run 32-bit programs: 7, 8.1 and 10 before 1903 ignore the
# manifest's UTF-8 code page, so every narrow call a program makes goes through the ANSI
# code page. The exes built without that entry (kestrivel-ansi.exe, kestrivel-batch-ansi.exe)
# run here as those systems run the shipped ones. Wine takes its ANSI code page from the
# locale's name and converts the command line with the locale's own character set, so:
#   - C.UTF-8 gives code page 1252: a Cyrillic program folder and Cyrillic names;
#   - ja_JP.UTF-8, generated here with localedef (no locale need be installed), gives 932,
#     whose second bytes include 0x5C, the backslash: ソース_c.bmp, 表_c.bmp and 能_c.bmp
#     must give three distinct masks, each of the whole name.
# Each mask is compared with the tests' own reference mask of the same file. On Windows
# itself (windows_host.sh), where the code page is the machine's, the 1252 part runs where
# that is the code page, and the 932 part under wine alone.
# Usage: windows_names_test.sh ANSI_EXE ANSI_BATCH_EXE SOURCE_DIR
#        (KESTRIVEL_REFERENCE_MASK names the reference's program)
set -u
exe=$1 batch_exe=$2 source_dir=$3
unset DISPLAY WAYLAND_DISPLAY  # under wine, no desktop: the message boxes return at once
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=windows_host.sh
. "$(dirname "$0")/windows_host.sh"

mkdir -p "$scratch/reference" "$scratch/locales"
reference="$scratch/reference/sprite_o8.bmp"
reference_mask "$source_dir/samples/sprite_c.bmp" "$reference"

# in_locale LOCALE COMMAND...: with wine's code page taken from LOCALE (on Windows, the
# machine's own)
in_locale() {
  local locale=$1; shift
  LOCPATH="$scratch/locales" LANG=$locale LC_ALL=$locale "$@" >/dev/null 2>&1
}

# Code page 1252: the program in a Cyrillic folder, Cyrillic names.
folder="$scratch/Иван/kestrivel"
mkdir -p "$folder" "$scratch/арт"
cp "$exe" "$folder/kestrivel.exe"
# The look-alike that code page 1252 makes of Łódź, holding another picture.
cp "$source_dir/tests/fixtures/pillow_20_colours.bmp" "$scratch/арт/Lodz_c.bmp"
for pair in "кот.bmp коo8.bmp" "спрайт_c.bmp спрайт_o8.bmp" "Łódź_c.bmp Łódź_o8.bmp"; do
  read -r dropped mask <<<"$pair"
  cp "$source_dir/samples/sprite_c.bmp" "$scratch/арт/$dropped"
  in_locale C.UTF-8 run_answered "$folder/kestrivel.exe" "$(winpath "$scratch/арт/$dropped")"
  check "code page 1252: $dropped gives $mask" cmp -s "$folder/$mask" "$reference"
done
check "code page 1252: the settings file in the Cyrillic folder" test -f "$folder/vaskel_variable.ini"

# Code page 932: three names whose characters end in the byte 0x5C there.
wine_only "code page 932, which wine takes from the locale" || { summary; exit; }
localedef -i ja_JP -f UTF-8 "$scratch/locales/ja_JP.UTF-8" >/dev/null 2>&1
check "a Japanese locale for wine" test -d "$scratch/locales/ja_JP.UTF-8"
for program in one batch; do
  folder="$scratch/$program"
  art="$scratch/$program-art"
  mkdir -p "$folder" "$art"
  for name in ソース_c.bmp 表_c.bmp 能_c.bmp; do cp "$source_dir/samples/sprite_c.bmp" "$art/$name"; done
  if [ "$program" = one ]; then
    cp "$exe" "$folder/kestrivel.exe"
    for name in ソース_c.bmp 表_c.bmp 能_c.bmp; do
      in_locale ja_JP.UTF-8 run_answered "$folder/kestrivel.exe" "$(winpath "$art/$name")"
    done
  else
    cp "$batch_exe" "$folder/kestrivel-batch.exe"
    in_locale ja_JP.UTF-8 run_answered "$folder/kestrivel-batch.exe" "$(winpath "$art")"
  fi
  for mask in ソース_o8.bmp 表_o8.bmp 能_o8.bmp; do
    check "code page 932, $program: $mask" cmp -s "$folder/$mask" "$reference"
  done
  check "code page 932, $program: no other mask" \
    test "$(find "$folder" -name '*o8.bmp' | wc -l)" -eq 3
done

summary
