#!/usr/bin/env bash
# A checkout as Git for Windows makes it (core.autocrlf=true, its default, on hosted runners
# too): every file comes out byte for byte as committed, so no script, workflow or source
# gets a CR, and bash parses every script. Reads the committed state of SOURCE_DIR.
# Usage: checkout_test.sh SOURCE_DIR
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -c core.autocrlf=true clone -q "$1" "$work/clone" || exit 1
cd "$work/clone" || exit 1
status=0 files=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  if ! git cat-file blob "HEAD:$file" | cmp -s - "$file"; then
    echo "checked out otherwise than committed: $file"
    status=1
  fi
done < <(git ls-files -z)
scripts=0
while IFS= read -r script; do
  scripts=$((scripts + 1))
  bash -n "$script" || { echo "bash cannot parse $script"; status=1; }
done < <(git ls-files '*.sh' .ci/run)
echo "checked out with core.autocrlf=true: $files files as committed, $scripts scripts parsed"
exit $status
