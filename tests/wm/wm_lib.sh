# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared start-up of the window-manager tests: a private X server (Xvfb) on a display
# number it picks itself, openbox on it, and the real player in a temporary folder.
# Every wait polls with a bound, so a test fails instead of hanging. Sourced by
# wm_test.sh; needs bash.

WM_TIMEOUT=${WM_TIMEOUT:-10}  # seconds any single wait may take
SCREEN_W=1024
SCREEN_H=768

wm_tools=(Xvfb openbox xdotool wmctrl xprop xwininfo)

# Exits with 77 (a skipped test for CTest) when a tool of the tier is missing.
wm_require_tools() {
  local missing=()
  for t in "${wm_tools[@]}"; do command -v "$t" >/dev/null || missing+=("$t"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: window-manager tests need ${missing[*]} (Debian: xvfb openbox xdotool wmctrl x11-utils; scripts/install-deps)"
    exit 77
  fi
}

# shellcheck source=../support/shell_lib.sh
. "$(dirname "$0")/../support/shell_lib.sh"


# wait_for DESCRIPTION COMMAND...: polls COMMAND for WM_TIMEOUT s, failing the test
# when it never succeeds.
wait_for() {
  local what=$1
  shift
  poll "$WM_TIMEOUT" "$@" || fail "timed out waiting for: $what"
}

# holds SECONDS COMMAND...: COMMAND keeps succeeding for that long (checked every 50 ms).
holds() {
  local end_ms=$(($(date +%s%3N) + $(awk "BEGIN{print int($1*1000)}")))
  shift
  while [ "$(date +%s%3N)" -lt $end_ms ]; do
    "$@" >/dev/null 2>&1 || return 1
    sleep 0.05
  done
}

not() { ! "$@"; }

wm_cleanup() {
  local pid
  for pid in ${PLAYER_PID:-} ${WM_PID:-} ${XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${PLAYER_PID:-} ${WM_PID:-} ${XVFB_PID:-}; do
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

# Starts Xvfb and openbox; sets DISPLAY, WORK (a fresh folder, the player's current
# directory), XVFB_PID and WM_PID.
wm_start() {
  WORK=$(mktemp -d)
  trap wm_cleanup EXIT
  mkfifo "$WORK/display"
  mkdir -p "$WORK/config"
  local attempt
  for attempt in 1 2 3; do
    start_server && start_openbox && return 0
    kill "${WM_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
    wait "${WM_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
    WM_PID="" XVFB_PID=""
  done
  fail "no X server with openbox after 3 attempts: $(cat "$WORK/xvfb.log" "$WORK/openbox.log")"
}

# -displayfd: the server takes the first free display number and reports it once it
# accepts connections, so parallel tests never meet on one display. (A server that
# is still going away can hold a number for a moment; then another attempt helps.)
start_server() {
  Xvfb -displayfd 9 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 9>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local number=""
  read -r -t "$WM_TIMEOUT" number <"$WORK/display" || true
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  poll 5 xprop -root _NET_SUPPORTED
}

# openbox with its stock configuration, not the user's, except that iconifying and
# restoring are not animated: while openbox slides a restored window's frame in from
# where its icon was, the window is already mapped and Normal but not yet where it
# will stay, and a click aimed at one of its controls lands where it was a moment
# before.
start_openbox() {
  mkdir -p "$WORK/config/openbox"
  sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
    /etc/xdg/openbox/rc.xml >"$WORK/config/openbox/rc.xml"
  grep -q '<animateIconify>no</animateIconify>' "$WORK/config/openbox/rc.xml" || return 1
  XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  WM_PID=$!
  poll "$WM_TIMEOUT" wmctrl -m
}

# Starts the player in WORK with the given arguments and waits until both windows are
# on the screen; sets PLAYER_PID, PANEL and MOVIE (the X windows of the control panel
# and, as it is at first, the movie window).
player_start() {
  (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb "$ZARVIN" "$@" >"$WORK/player.log" 2>&1) &
  PLAYER_PID=$!
  wait_for "the control panel" find_panel
  wait_for "the control panel on the screen" is_viewable "$PANEL"
  wait_for "the movie window on the screen" movie_shown
  MOVIE=$(movie)
  wait_for "the movie window's frame" has_frame "$MOVIE"
}

# The control panel: the player's window captioned "Zarvin" (sets PANEL).
find_panel() {
  PANEL=$(xdotool search --all --pid "$PLAYER_PID" --name '^Zarvin$' 2>/dev/null | head -n 1)
  [ -n "$PANEL" ]
}

# The movie window as it is now: the player's window that the window manager
# manages (it has a WM_STATE) other than the control panel and the About window.
# Looked up afresh each time, as the platform may re-create the native window.
movie() {
  local id
  for id in $(xdotool search --all --pid "$PLAYER_PID" 2>/dev/null); do
    [ "$id" = "$PANEL" ] && continue
    case "$(wm_state "$id")" in Normal | Iconic) ;; *) continue ;; esac
    xprop -id "$id" WM_NAME | grep -q '"AboutForm"' && continue
    echo "$id"
    return 0
  done
  return 1
}
movie_shown() { is_viewable "$(movie)"; }

is_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# WM_STATE of a window: Normal, Iconic or Withdrawn.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
is_iconic() { [ "$(wm_state "$1")" = Iconic ]; }
is_normal() { [ "$(wm_state "$1")" = Normal ] && is_viewable "$1"; }

# _NET_WM_STATE atoms of a window, one line.
net_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
is_maximized() { net_state "$1" | grep -q '_NET_WM_STATE_MAXIMIZED_VERT'; }
is_above() { net_state "$1" | grep -q '_NET_WM_STATE_ABOVE'; }

has_frame() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '='; }

active_window() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p' | xargs printf '%d\n' 2>/dev/null; }
is_active() { [ "$(active_window)" = "$1" ]; }

# geometry WINDOW: sets CX CY CW CH (client area on the screen) and FL FR FT FB (frame
# extents as the window manager reports them), OX OY OW OH (the outer window).
geometry() {
  local info extents
  info=$(xwininfo -id "$1")
  CX=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  CY=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  CW=$(sed -n 's/.*Width: *//p' <<<"$info")
  CH=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r FL FR FT FB <<<"${extents:-0,0,0,0}"
  OX=$((CX - FL))
  OY=$((CY - FT))
  OW=$((CW + FL + FR))
  OH=$((CH + FT + FB))
}

# Prints the centring error of a window: the outer rectangle's offset from the place
# (screen - outer size) div 2, and its client size.
centring() {
  geometry "$1"
  echo "outer ${OX},${OY} ${OW}x${OH} client ${CW}x${CH}" \
    "off by $((OX - (SCREEN_W - OW) / 2)),$((OY - (SCREEN_H - OH) / 2))"
}
is_centred() {
  geometry "$1"
  [ $((OX - (SCREEN_W - OW) / 2)) -eq 0 ] && [ $((OY - (SCREEN_H - OH) / 2)) -eq 0 ]
}

# Types keys into a window after making it the active one.
type_into() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  wait_for "window $window to be active" is_active "$window"
  xdotool key --clearmodifiers "$@"
}

# Clicks a control of the control panel at its client coordinates (the middle of a
# speed button).
click_panel() {
  xdotool mousemove --window "$PANEL" "$1" "$2" click 1
}
