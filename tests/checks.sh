# Sourced by the end-to-end scripts: a scratch folder removed on exit, named checks that
# are counted, and the summary that ends a script.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...: one named expectation
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
summary() {  # the counts, and the script's exit code
  echo "$passed passed, $failed failed"
  test "$failed" -eq 0
}
