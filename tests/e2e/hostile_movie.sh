#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hostile_movie.sh PLAYER FILE: plays FILE in the real player, offscreen, once loaded
# (/PLAY) and once from its file (/PLAYFILE), each in a --batch run that ends with
# /CLOSE. Passes when both runs end by themselves with exit status 0 or 1 and leave
# no sanitizer report on standard error (the sanitizer build is where this counts).
set -u
player="$1"
file="$2"
limit=60  # seconds: a hang, not a speed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1  # the settings file is written here
export QT_QPA_PLATFORM=offscreen

failed=0
for command in /PLAY /PLAYFILE; do
  start=$(date +%s%N)
  timeout -k 5 "$limit" "$player" --batch /DELAY 0 "$command" "$file" /CLOSE \
    >"$work/out" 2>"$work/err"
  status=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  echo "$command $file: exit $status in $elapsed ms"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAIL: still running after $limit s"
    failed=1
  elif [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
    echo "FAIL: exit status $status"
    failed=1
  fi
  if grep -E -q 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)' \
    "$work/err"; then
    echo "FAIL: sanitizer report"
    failed=1
  fi
  if [ "$failed" -ne 0 ]; then sed -n '1,60p' "$work/err"; fi
done
exit "$failed"
