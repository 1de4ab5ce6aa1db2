# SPDX-License-Identifier: MIT
# What the shell-driven test tiers share (sourced): failing with a reason, waiting for
# a condition with a bound, and a private X server.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# poll SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS (which
# may be a fraction).
poll() {
  local end_ms=$(($(date +%s%3N) + $(awk "BEGIN{print int($1*1000)}")))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%3N)" -lt $end_ms ] || return 1
    sleep 0.05
  done
}

# start_xvfb FOLDER SECONDS: starts Xvfb (1024x768, kept from resetting when its last
# client leaves) on the first free display, which it reports through a FIFO in FOLDER
# (-displayfd); sets XVFB_PID and exports DISPLAY; fails when no display comes.
start_xvfb() {
  local number=""
  mkfifo "$1/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset 9>"$1/display" >"$1/xvfb.log" 2>&1 &
  XVFB_PID=$!
  read -r -t "$2" number <"$1/display" || true
  [ -n "$number" ] || fail "Xvfb did not start: $(cat "$1/xvfb.log")"
  export DISPLAY=":$number"
}
