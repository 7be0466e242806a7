#!/bin/sh
# Installs the drop launcher for the kestrivel in this script's folder: a desktop entry in
# the user's applications folder (so file managers offer it under "Open With" for BMP
# files) and one on the desktop, when there is a desktop folder, to drop files on. Both
# start this folder's kestrivel, so the masks appear in this folder.
#   install-launcher.sh            install (again, after the folder has moved)
#   install-launcher.sh --remove   remove both entries
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
desktop=$(xdg-user-dir DESKTOP 2>/dev/null || true)
if [ -z "$desktop" ] || [ "$desktop" = "$HOME" ]; then desktop=$HOME/Desktop; fi

if [ "${1:-}" = "--remove" ]; then
  rm -f "$applications/kestrivel.desktop" "$desktop/kestrivel.desktop"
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

entry() {
  cat <<EOF
[Desktop Entry]
Type=Application
Version=1.0
Name=Kestrivel
GenericName=Transparency mask maker
Comment=Make the transparency mask of a dropped 8-bit bitmap, in the program's folder
Exec="$(exec_argument "$here/kestrivel")" %f
Path=$(string_value "$here")
Icon=$(string_value "$here/kestrivel.png")
Terminal=false
Categories=Graphics;
MimeType=image/bmp;image/x-bmp;
EOF
}

mkdir -p "$applications"
entry >"$applications/kestrivel.desktop"
echo "kestrivel: launcher installed in $applications"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" 2>/dev/null || true
fi
if [ -d "$desktop" ]; then
  entry >"$desktop/kestrivel.desktop"
  chmod +x "$desktop/kestrivel.desktop"
  # GNOME starts a desktop launcher only once it is marked as trusted.
  if command -v gio >/dev/null 2>&1; then
    gio set "$desktop/kestrivel.desktop" metadata::trusted true 2>/dev/null || true
  fi
  echo "kestrivel: launcher installed on the desktop ($desktop): drop bitmaps on it"
fi
