# SPDX-License-Identifier: MIT
# What the shell-driven test tiers share (sourced): failing with a reason, and waiting
# for a condition with a bound.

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
