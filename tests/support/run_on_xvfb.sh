#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_on_xvfb.sh COMMAND...: runs COMMAND on an X server of its own and exits with its
# status. The server picks a free display number itself and reports it once it accepts
# connections (-displayfd), so tests started side by side never meet on one display;
# xvfb-run -a picks a number by looking for lock files, which two runs can pick at once.
set -uo pipefail
dir=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
number=""
read -r -t 30 number <"$dir/display"
if [ -z "$number" ]; then
  echo "run_on_xvfb.sh: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
  exit 125
fi
DISPLAY=":$number" "$@"
