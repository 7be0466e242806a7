#!/usr/bin/env bash
# The portable Linux archive as a user gets it (scripts/package.sh makes it from a release
# tree, with its sum): its sum checked, unpacked into a folder whose path holds a space, a
# dollar and a percent sign, then used: the static programs convert the sample there, and
# the launcher script installs desktop entries for both that desktop-file-validate accepts
# and that name that folder. Also checks that the icon files are what their drawing script
# makes.
# Usage: linux_archive_test.sh ARCHIVE RELEASE_BUILD_DIR SOURCE_DIR
set -u
archive=$1 build=$2 source_dir=$3
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

check "the archive's SHA-256 sum" sh -c "cd '$(dirname "$archive")' && sha256sum --quiet -c '$(basename "$archive").sha256'"
folder="$scratch/my \$apps 100%"
mkdir -p "$folder"
tar -xzf "$archive" -C "$folder"
top=$(ls "$folder")
unpacked="$folder/$top"
check "one folder named after the archive" test "$top.tar.gz" = "$(basename "$archive")"
check "the folder's files" test "$(cd "$unpacked" && ls | tr '\n' ' ')" = \
  "README.txt install-launcher.sh kestrivel kestrivel-batch kestrivel.png samples "
check "the samples" test "$(cd "$unpacked/samples" && ls | tr '\n' ' ')" = "hero_c.png sprite_c.bmp "
for program in kestrivel kestrivel-batch; do
  check "$program is static" sh -c "file '$unpacked/$program' | grep -q 'statically linked'"
done

# The unpacked program converts the sample into its own folder, as the native build does.
cp "$source_dir/samples/sprite_c.bmp" "$scratch/sprite_c.bmp"
check "converts the sample" "$unpacked/kestrivel" "$scratch/sprite_c.bmp"
mkdir -p "$scratch/reference"
cp "$build/kestrivel" "$scratch/reference/"
"$scratch/reference/kestrivel" "$scratch/sprite_c.bmp"
check "mask as the build's" cmp -s "$unpacked/sprite_o8.bmp" "$scratch/reference/sprite_o8.bmp"
rm "$unpacked/sprite_o8.bmp"
check "the batch converts the sample's folder" sh -c "'$unpacked/kestrivel-batch' '$scratch' 2>/dev/null"
check "the batch's mask as the build's" cmp -s "$unpacked/sprite_o8.bmp" "$scratch/reference/sprite_o8.bmp"
# The archive's own samples dropped as a folder: the picture made 8-bit, both masked, as the
# build makes them.
rm "$unpacked/sprite_o8.bmp"
check "the batch converts the archive's samples" sh -c "'$unpacked/kestrivel-batch' '$unpacked/samples' 2>/dev/null"
cp "$build/kestrivel-batch" "$scratch/reference/"
"$scratch/reference/kestrivel-batch" "$source_dir/samples" 2>/dev/null
for made in sprite_o8.bmp hero_c.bmp hero_o8.bmp; do
  check "the batch's $made as the build's" cmp -s "$unpacked/$made" "$scratch/reference/$made"
done

# The launcher script, in a home of its own with a desktop folder.
export HOME="$scratch/home" XDG_DATA_HOME=""
mkdir -p "$HOME/Desktop"
check "launcher script runs" sh -c "'$unpacked/install-launcher.sh' >/dev/null"
for kind in "kestrivel %f image/bmp;image/x-bmp;" \
  "kestrivel-batch %F image/bmp;image/x-bmp;image/png;image/gif;inode/directory;"; do
  read -r program field_code types <<<"$kind"
  for entry in "$HOME/.local/share/applications/$program.desktop" "$HOME/Desktop/$program.desktop"; do
    check "$entry is valid" desktop-file-validate "$entry"
    # The folder's path, quoted and escaped as desktop entries want it.
    check "$entry starts the unpacked program" grep -qxF \
      "Exec=\"$scratch/my \\\\\$apps 100%%/$top/$program\" $field_code" "$entry"
    check "$entry works in the unpacked folder" grep -qxF "Path=$unpacked" "$entry"
    check "$entry has the icon" grep -qxF "Icon=$unpacked/kestrivel.png" "$entry"
    check "$entry takes its types" grep -qxF "MimeType=$types" "$entry"
  done
done
check "launchers removed" sh -c "'$unpacked/install-launcher.sh' --remove >/dev/null &&
  test -z \"\$(find '$HOME' -name '*.desktop')\""

# The icon files are those their drawing script makes.
mkdir -p "$scratch/icon"
/usr/bin/python3 "$source_dir/packaging/icon/draw_icon.py" "$scratch/icon"
for file in "$scratch"/icon/*; do
  check "$(basename "$file") drawn from its source" \
    cmp -s "$file" "$source_dir/packaging/icon/$(basename "$file")"
done

summary
