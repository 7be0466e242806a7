#!/bin/sh
# Installs the drop launchers for the programs in this script's folder: for kestrivel (one
# file a run) and for kestrivel-batch (any number of files and folders in one run), each a
# desktop entry in the user's applications folder (so file managers offer them under "Open
# With" for BMP files, the batch for folders too) and one on the desktop, when there is a
# desktop folder, to drop files on. They start this folder's programs, so the masks appear
# in this folder.
#   install-launcher.sh            install (again, after the folder has moved)
#   install-launcher.sh --remove   remove the entries
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
desktop=$(xdg-user-dir DESKTOP 2>/dev/null || true)
if [ -z "$desktop" ] || [ "$desktop" = "$HOME" ]; then desktop=$HOME/Desktop; fi

if [ "${1:-}" = "--remove" ]; then
  rm -f "$applications/kestrivel.desktop" "$desktop/kestrivel.desktop" \
    "$applications/kestrivel-batch.desktop" "$desktop/kestrivel-batch.desktop"
  echo "kestrivel: launchers removed"
  exit 0
fi

case $here in
  *"
"*) echo "kestrivel: the folder's path holds a line break; move the folder first" >&2; exit 1 ;;
esac

# A desktop entry's string values escape the backslash; a quoted argument of Exec also
# escapes " ` $ and \ before that, and a literal % is written %%.
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }
exec_argument() { printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g'; }

# entry PROGRAM NAME COMMENT FIELD_CODE MIME_TYPES: one desktop entry. %f passes one file
# a start, %F all dropped files to one start.
entry() {
  cat <<EOF
[Desktop Entry]
Type=Application
Version=1.0
Name=$2
GenericName=Transparency mask maker
Comment=$3
Exec="$(exec_argument "$here/$1")" $4
Path=$(string_value "$here")
Icon=$(string_value "$here/kestrivel.png")
Terminal=false
Categories=Graphics;
MimeType=$5
EOF
}

single() {
  entry kestrivel Kestrivel "Make the transparency mask of a dropped 8-bit bitmap, in the program's folder" \
    %f "image/bmp;image/x-bmp;"
}
batch() {
  entry kestrivel-batch "Kestrivel batch" \
    "Make the transparency masks of many bitmaps and pictures, or of those in folders, at once" \
    %F "image/bmp;image/x-bmp;image/png;image/gif;inode/directory;"
}

mkdir -p "$applications"
single >"$applications/kestrivel.desktop"
batch >"$applications/kestrivel-batch.desktop"
echo "kestrivel: launchers installed in $applications"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" 2>/dev/null || true
fi
if [ -d "$desktop" ]; then
  single >"$desktop/kestrivel.desktop"
  batch >"$desktop/kestrivel-batch.desktop"
  for name in kestrivel kestrivel-batch; do
    chmod +x "$desktop/$name.desktop"
    # GNOME starts a desktop launcher only once it is marked as trusted.
    if command -v gio >/dev/null 2>&1; then
      gio set "$desktop/$name.desktop" metadata::trusted true 2>/dev/null || true
    fi
  done
  echo "kestrivel: launchers installed on the desktop ($desktop): drop bitmaps, or folders on the batch one"
fi
