#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real player under Wayland: a headless weston (its own socket and its own
# XDG_RUNTIME_DIR) and Qt's wayland platform. Every wait is bounded.
#   wayland_test.sh CASE ZARVIN MOVIE
# Cases:
#   batch_good    a --batch run of a good movie exits 0 and says nothing
#   batch_bad     a --batch run of a cut-short movie exits 1 with its line
#   interactive   without --batch, the movie named on the command line plays (the
#                 run starts although nothing activates the control panel), and
#                 /CLOSE then closes the player with its settings written
#   signal        SIGTERM while the movie loops: the settings are written, status 143
#   busy_exits    with every processor it may use kept busy, twenty --batch runs in a
#                 row each end (the platform's teardown once deadlocked there now and
#                 then)
# Exits 0 when the case passes, 1 when it fails, 77 (skipped) without weston or
# Qt's wayland platform (Debian: weston qt6-wayland; scripts/install-deps).
set -euo pipefail
case_name=$1
ZARVIN=$(realpath "$2")
MOVIE=$(realpath "$3")
TIMEOUT=${WAYLAND_TIMEOUT:-30}  # seconds any one run or wait may take

# shellcheck source=../support/shell_lib.sh
. "$(dirname "$0")/../support/shell_lib.sh"

command -v weston >/dev/null || {
  echo "SKIP: the Wayland tests need weston (Debian: weston; scripts/install-deps)"
  exit 77
}
plugins=$(find /usr/lib /usr/local/lib -path '*qt6/plugins/platforms/libqwayland*.so' 2>/dev/null | head -n 1)
[ -n "$plugins" ] || {
  echo "SKIP: the Wayland tests need Qt's wayland platform (Debian: qt6-wayland; scripts/install-deps)"
  exit 77
}

WORK=$(mktemp -d)
RUNTIME="$WORK/runtime"
mkdir -m 700 "$RUNTIME"
SOCKET="zarvin-test-$$"
WESTON_PID=""
HOGS=()
PIN=()  # a command that runs the player on chosen processors (taskset), or nothing
cleanup() {
  for hog in "${HOGS[@]}"; do kill "$hog" 2>/dev/null || true; done
  if [ -n "$WESTON_PID" ]; then
    kill "$WESTON_PID" 2>/dev/null || true
    wait "$WESTON_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$RUNTIME" weston --backend=headless-backend.so --socket="$SOCKET" \
  --idle-time=0 >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
poll 15 test -S "$RUNTIME/$SOCKET" || fail "weston did not start: $(cat "$WORK/weston.log")"

mkdir "$WORK/play"
cd "$WORK/play"
cp "$MOVIE" good.flc
head -c "$(($(stat -c %s "$MOVIE") / 2))" "$MOVIE" >cut.flc

# player ARGS...: runs the player on the compositor; sets STATUS and ERR (its standard
# error). No X display is visible to it.
player() {
  STATUS=0
  env -u DISPLAY XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland \
    timeout -k 5 "$TIMEOUT" "${PIN[@]}" "$ZARVIN" "$@" 2>"$WORK/player.err" || STATUS=$?
  ERR=$(cat "$WORK/player.err")
  [ "$STATUS" -ne 124 ] && [ "$STATUS" -ne 137 ] || fail "the player hung: $* ($ERR)"
}
# Our own lines on standard error (Qt's messages left out).
our_lines() { grep '^zarvin: ' <<<"$ERR" || true; }
settings() { od -An -tx1 -v ZARVIN.CFG | xargs; }

case "$case_name" in
  batch_good)
    player --batch /DELAY 0 /PLAY good.flc good.flc
    [ "$STATUS" -eq 0 ] || fail "exit status $STATUS: $ERR"
    [ -z "$(our_lines)" ] || fail "unexpected lines: $ERR"
    ;;
  batch_bad)
    player --batch /DELAY 0 /PLAYFILE cut.flc
    [ "$STATUS" -eq 1 ] || fail "exit status $STATUS, not 1: $ERR"
    [ "$(our_lines)" = "zarvin: cut.flc: Read beyond end of file" ] || fail "lines: $ERR"
    ;;
  interactive)
    # Brightness 5 is set only after the movie has played through.
    player /DELAY 0 good.flc /BRIGHTNESS 5 /CLOSE
    [ "$STATUS" -eq 0 ] || fail "exit status $STATUS: $ERR"
    [ -z "$(our_lines)" ] || fail "unexpected lines: $ERR"
    # Loop off, brightness 5, contrast 1.0, delay 0; the panel's stored place (none
    # here: 0,0) is kept.
    [ "$(settings)" = "00 00 05 00 0a 00 00 00 00 00 00" ] || fail "settings $(settings)"
    # Without a stored place the panel keeps the one of the file it was started with.
    printf '\xe8\x03\x00\x00\x0a\x00\x01\xc8\x00\x2c\x01' >ZARVIN.CFG
    player /DELAY 0 good.flc /CLOSE
    [ "$STATUS" -eq 0 ] || fail "exit status $STATUS: $ERR"
    [ "$(settings)" = "00 00 00 00 0a 00 00 c8 00 2c 01" ] ||
      fail "the stored place 200,300 was not kept: $(settings)"
    ;;
  signal)
    rm -f ZARVIN.CFG
    env -u DISPLAY XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$SOCKET" QT_QPA_PLATFORM=wayland \
      "$ZARVIN" /BRIGHTNESS 7 /LOOPON /PLAYFILE good.flc /BRIGHTNESS 9 2>"$WORK/player.err" &
    pid=$!
    # The movie is held open while it plays from its file.
    playing() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "/good.flc\$"; }
    poll "$TIMEOUT" playing || {
      kill -9 "$pid" 2>/dev/null || true
      fail "the movie never played: $(cat "$WORK/player.err")"
    }
    kill -TERM "$pid"
    STATUS=0
    end=$((SECONDS + TIMEOUT))
    while kill -0 "$pid" 2>/dev/null; do
      [ $SECONDS -lt $end ] || {
        kill -9 "$pid" 2>/dev/null || true
        fail "the player did not close on SIGTERM"
      }
      sleep 0.05
    done
    wait "$pid" || STATUS=$?
    [ "$STATUS" -eq 143 ] || fail "exit status $STATUS, not 143: $(cat "$WORK/player.err")"
    [ "$(settings)" = "e8 03 07 00 0a 00 01 00 00 00 00" ] || fail "settings $(settings)"
    ;;
  busy_exits)
    # Four busy loops on two processors, and the runs on the same two: every
    # processor a run may use is busy, each shared three ways, whatever the size of
    # the machine. Each busy loop ends by itself too, should this script be killed
    # before its cleanup runs.
    cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
    for _ in 1 2 3 4; do
      taskset -c "$cores" timeout 120 bash -c 'while :; do :; done' &
      HOGS+=($!)
    done
    PIN=(taskset -c "$cores")
    for run in $(seq 20); do
      TIMEOUT=10 player --batch /DELAY 0 /PLAY good.flc
      [ "$STATUS" -eq 0 ] || fail "run $run: exit status $STATUS: $ERR"
    done
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
