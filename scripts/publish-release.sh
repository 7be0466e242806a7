#!/usr/bin/env bash
# Publishes a version tag's release on GitHub with the gh command: the Windows zip and the
# Linux archive that the test command made, each with its SHA-256 sum, and the changelog's
# section of that version as its notes. Refuses a tag that is not the project's version,
# an archive missing or of another version, and a sum that does not match. With --dry-run
# it checks all of that and prints the gh command instead of running it (the test command
# runs it so).
# Usage: publish-release.sh [--dry-run] TAG DIST_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dry_run=0
if [ "${1:-}" = --dry-run ]; then
  dry_run=1
  shift
fi
tag=$1 dist=$2
version=$(sed -n -E 's/^project\(kestrivel VERSION ([0-9.]+) .*/\1/p' "$root/CMakeLists.txt")
[ "$tag" = "v$version" ] || { echo "the tag $tag is not the project's version, v$version"; exit 1; }

assets=()
for archive in "kestrivel-$version-windows.zip" "kestrivel-$version-linux-x86_64.tar.gz"; do
  [ -f "$dist/$archive" ] || { echo "no $archive in $dist"; exit 1; }
  [ -f "$dist/$archive.sha256" ] || { echo "no $archive.sha256 in $dist"; exit 1; }
  (cd "$dist" && sha256sum --quiet -c "$archive.sha256") || { echo "$archive: its sum does not match"; exit 1; }
  assets+=("$dist/$archive" "$dist/$archive.sha256")
done
extra=$(cd "$dist" && ls | grep -v -x -F -e "kestrivel-$version-windows.zip" \
  -e "kestrivel-$version-windows.zip.sha256" -e "kestrivel-$version-linux-x86_64.tar.gz" \
  -e "kestrivel-$version-linux-x86_64.tar.gz.sha256" || true)
[ -z "$extra" ] || { echo "files in $dist that are no asset of $tag: $extra"; exit 1; }

notes=$(mktemp)
trap 'rm -f "$notes"' EXIT
awk -v heading="## $version " 'index($0, heading) == 1 { on = 1; next } on && /^## / { exit } on { print }' \
  "$root/CHANGELOG.md" >"$notes"
grep -q . "$notes" || { echo "CHANGELOG.md has no section for $version"; exit 1; }

# The release workflow publishes only after the Windows job ran the zip end to end.
needs=$(awk '/^  publish:/ { on = 1 } on && /needs:/ { print; exit }' "$root/.github/workflows/release.yml")
[[ "$needs" == *windows* && "$needs" == *build* ]] ||
  { echo "the release workflow publishes without the Windows job: $needs"; exit 1; }

command=(gh release create "$tag" --verify-tag --title "kestrivel $version" --notes-file "$notes" "${assets[@]}")
if ((dry_run == 1)); then
  echo "publishes after: ${needs#*needs: }"
  echo "would run: ${command[*]}"
  echo "notes: $(grep -c . "$notes") lines from CHANGELOG.md"
  exit 0
fi
"${command[@]}"
