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
# start_display WIDTHxHEIGHT: a virtual display of its own (Xvfb picks a free number and
# writes it on the descriptor given), exported as DISPLAY; its process in $xvfb. False
# when Xvfb did not start.
start_display() {
  local display_fd number
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 20 -u "$display_fd" number || { echo "Xvfb did not start"; kill "$xvfb"; return 1; }
  export DISPLAY=":$number"
}
