#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The player's windows under a real window manager: Xvfb with openbox, the real
# zarvin, and xdotool, wmctrl, xprop and xwininfo to look at what the window manager
# made of them.
#   wm_test.sh CASE ZARVIN DEMO_MOVIE DIALOGS_TEST EXPORT
# (DIALOGS_TEST: the Qt Test program of the player's dialogs; EXPORT: zarvin-export.)
# Exits 0 when the case passes, 1 when it fails, 77 when the tools are missing.
set -euo pipefail
case_name=$1
ZARVIN=$(realpath "$2")
DEMO=$(realpath "$3")
DIALOGS_TEST=${4:-}
EXPORT=${5:-}
# shellcheck source=wm_lib.sh
. "$(dirname "$0")/wm_lib.sh"
wm_require_tools
wm_start

# The settings file as bytes in hex, one per word.
settings_bytes() { od -An -tx1 -v "$WORK/ZARVIN.CFG" | xargs; }
# Writes a settings file: delay 1000, brightness 0, contrast 1.0, Loop on, and the
# control panel at the given left and top.
write_settings() {
  printf '\xe8\x03\x00\x00\x0a\x00\x01' >"$WORK/ZARVIN.CFG"
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $(($2 & 255)) $((($2 >> 8) & 255)))" >>"$WORK/ZARVIN.CFG"
}
# The middle of a button of the control panel, in its client coordinates.
minimize_button=(277 17)
quit_button=(333 17)
# player_ends WHAT: waits for the player to end after WHAT (Quit, SIGTERM, ...).
player_ends() {
  local end=$((SECONDS + WM_TIMEOUT))
  while kill -0 "$PLAYER_PID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "the player did not end after $1"
    sleep 0.05
  done
  PLAYER_PID=""
}
quit_player() {
  click_panel "${quit_button[@]}"
  player_ends Quit
}
panel_at() {
  geometry "$PANEL"
  [ "$OX,$OY" = "$1,$2" ]
}
expect_panel_at() {
  poll 3 panel_at "$1" "$2" && holds 0.5 panel_at "$1" "$2" ||
    fail "$3: the control panel's outer top-left is $OX,$OY, not $1,$2"
}
# The movie window centred with its frame, and staying so.
expect_centred() {
  poll 3 on_movie is_centred && holds 0.5 on_movie is_centred ||
    fail "$1: the movie window is not centred: $(on_movie centring)"
  [ "${CW}x$CH" = "$2" ] || fail "$1: client area ${CW}x$CH, not $2"
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '= [1-9]'; }
# on_movie COMMAND...: COMMAND with the movie window as it is now as its last argument.
on_movie() { "$@" "$(movie)"; }

# Row: the control panel's position at its first show is the stored one, (0,0) when
# there is no settings file; the window manager is told it is the program's choice,
# the About window does not move it, and the next close stores it unchanged.
test_panel_position() {
  player_start
  expect_panel_at 0 0 "no settings file"
  xprop -id "$PANEL" WM_NORMAL_HINTS | grep -q 'specified location' ||
    fail "the control panel's WM_NORMAL_HINTS carry no position: $(xprop -id "$PANEL" WM_NORMAL_HINTS | xargs)"
  type_into "$PANEL" question
  wait_for "the control panel to go for About" not is_viewable "$PANEL"
  wait_for "the About window" xdotool search --all --pid "$PLAYER_PID" --onlyvisible --name '^AboutForm$'
  xdotool key space  # closes the About window
  wait_for "the control panel back after About" is_viewable "$PANEL"
  expect_panel_at 0 0 "after About"
  quit_player
  [ "$(settings_bytes)" = "e8 03 00 00 0a 00 01 00 00 00 00" ] ||
    fail "settings written after a start without a file: $(settings_bytes)"

  write_settings 200 300
  player_start
  expect_panel_at 200 300 "stored 200,300"
  quit_player
  [ "$(settings_bytes)" = "e8 03 00 00 0a 00 01 c8 00 2c 01" ] ||
    fail "settings written after a start at 200,300: $(settings_bytes)"
}

# Ends the player with a signal and waits until it has gone.
signal_player() {
  kill -s "$1" "$PLAYER_PID"
  player_ends "SIG$1"
}
show_about() {
  type_into "$PANEL" question
  wait_for "the control panel to go for About" not is_viewable "$PANEL"
  wait_for "the About window" xdotool search --all --pid "$PLAYER_PID" --onlyvisible --name '^AboutForm$'
}
# A window of the player on the screen other than its two own ones (a dialog).
dialog_shown() {
  local id
  for id in $(xdotool search --all --pid "$PLAYER_PID" --onlyvisible 2>/dev/null); do
    [ "$id" = "$PANEL" ] || [ "$id" = "$(movie)" ] && continue
    xprop -id "$id" WM_NAME | grep -q '"AboutForm"' && continue
    is_viewable "$id" && return 0
  done
  return 1
}

# Row: the control panel's frame position is what every way of closing stores: with the
# About window shown (each close signal), with the open dialog up, minimised, by Quit
# and by CLOSE. Three rounds in one folder keep it where it was.
test_panel_position_at_close() {
  local way round
  for way in about:TERM about:HUP about:INT dialog:TERM minimized:TERM quit close; do
    write_settings 200 300
    for round in 1 2 3; do
      if [ "$way" = close ]; then
        (cd "$WORK" && QT_QPA_PLATFORM=xcb timeout 20 "$ZARVIN" /CLOSE >"$WORK/player.log" 2>&1) ||
          fail "CLOSE, round $round: the player failed: $(cat "$WORK/player.log")"
      else
        player_start
        expect_panel_at 200 300 "$way, round $round"
        case "$way" in
          about:*) show_about ;;
          dialog:*)
            type_into "$PANEL" o
            wait_for "the open dialog" dialog_shown
            ;;
          minimized:*)
            click_panel "${minimize_button[@]}"
            wait_for "the control panel iconified" is_iconic "$PANEL"
            ;;
        esac
        case "$way" in
          quit) quit_player ;;
          *) signal_player "${way#*:}" ;;
        esac
      fi
      # The panel's left and top (a command line clears Loop).
      [ "$(settings_bytes | cut -d' ' -f8-)" = "c8 00 2c 01" ] ||
        fail "$way, round $round: the settings hold $(settings_bytes), not the panel at 200,300"
    done
  done
}

# Row: N typed in the movie window sets it on top and leaves it the active window,
# while a movie plays and idle.
test_on_top_keeps_focus() {
  player_start /LOOPON "$DEMO"
  type_into "$MOVIE" n
  wait_for "N to set the movie window on top" on_movie is_above
  holds 1 on_movie is_active ||
    fail "N while playing: the active window is $(active_window), not the movie window $(movie)"
  xdotool key s  # Stop: the playback ends, the movie window stays active
  holds 0.5 on_movie is_active || fail "Stop moved the activation to $(active_window)"
  xdotool key n
  wait_for "N to take the movie window off the top" not on_movie is_above
  holds 1 on_movie is_active ||
    fail "N while idle: the active window is $(active_window), not the movie window $(movie)"
}

# Row: the movie window is centred with its frame at start-up, with Title off and on
# again, and after Reset.
test_centring_with_frame() {
  player_start
  expect_centred "at start-up" 320x240
  type_into "$MOVIE" t
  wait_for "Title off" not on_movie framed
  expect_centred "Title off" 320x240
  on_movie is_active || fail "after Title off the active window is $(active_window), not the movie window"
  xdotool key t
  wait_for "Title on" on_movie framed
  expect_centred "Title on again" 320x240
  xdotool key m
  wait_for "the movie window maximised" on_movie is_maximized
  xdotool key Escape
  wait_for "Reset to the normal state" not on_movie is_maximized
  expect_centred "after Reset" 320x240
}

# Milliseconds from N typed (after the keys given, sent at once) until the movie window
# is on top, or off it, as `until` says; looked at every few milliseconds.
n_takes() {
  local until=$1 start
  shift
  # shellcheck disable=SC2086
  [ $# -eq 0 ] || xdotool key --delay 0 "$@"
  start=$(date +%s%3N)
  xdotool key n
  until $until; do
    [ $(($(date +%s%3N) - start)) -lt 5000 ] || fail "N was not handled"
    sleep 0.005
  done
  echo $(($(date +%s%3N) - start))
}
above() { on_movie is_above; }

# Row: the player does not wait for the window manager's answers on its own thread: a
# key queued behind 20 Title toggles is handled within 100 ms of them (N sets the movie
# window on top; measured beyond what N alone takes to be seen, which is the tools'
# own time), the movie window ends framed and centred as after two toggles, and a
# SIGTERM sent behind another 20 ends the player within a second.
test_queued_keys() {
  player_start
  local toggles alone took start
  toggles=$(printf 't %.0s' $(seq 20))
  type_into "$MOVIE" Escape
  alone=$(n_takes above)
  n_takes "not above" >/dev/null
  # shellcheck disable=SC2086
  took=$(n_takes above $toggles)
  echo "N alone: seen after $alone ms; behind 20 Title toggles: after $took ms"
  [ "$took" -le $((alone + 100)) ] ||
    fail "N behind 20 Title toggles took $took ms, N alone $alone ms (at most 100 ms more)"
  wait_for "Title on after 20 toggles" on_movie framed
  expect_centred "after 20 toggles" 320x240
  # shellcheck disable=SC2086
  xdotool key --delay 0 $toggles
  start=$(date +%s%3N)
  kill -TERM "$PLAYER_PID"
  while kill -0 "$PLAYER_PID" 2>/dev/null; do
    [ $(($(date +%s%3N) - start)) -lt 1000 ] || fail "SIGTERM behind 20 toggles: still running after 1 s"
    sleep 0.01
  done
  echo "SIGTERM behind 20 Title toggles: ended after $(($(date +%s%3N) - start)) ms"
  PLAYER_PID=""
}

# Row: a close signal while the unknown-chunk prompt of a playback waits for its answer
# answers it as nobody at the screen would (Ignore) and closes the player: the status
# of the signal, the settings written, one line for the chunk.
test_signal_at_prompt() {
  local first at
  # The demo movie with its first frame's first chunk of a type nobody knows.
  cp "$DEMO" "$WORK/unknown.flc"
  first=$(od -An -tu4 -j80 -N4 "$WORK/unknown.flc" | xargs)
  at=$((first + 16 + 4))
  printf '\x77\x00' | dd of="$WORK/unknown.flc" bs=1 seek=$at conv=notrunc status=none
  player_start /BRIGHTNESS 7 /PLAY unknown.flc
  wait_for "the unknown-chunk prompt" dialog_shown
  kill -TERM "$PLAYER_PID"
  local end=$((SECONDS + 5)) status=0
  while kill -0 "$PLAYER_PID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "SIGTERM at the unknown-chunk prompt: still running after 5 s"
    sleep 0.05
  done
  wait "$PLAYER_PID" || status=$?
  PLAYER_PID=""
  [ "$status" = 143 ] || fail "SIGTERM at the prompt: exit status $status, not 143: $(cat "$WORK/player.log")"
  [ "$(settings_bytes | cut -d' ' -f3)" = 07 ] || fail "the settings were not written: $(settings_bytes)"
  grep -q 'unknown chunk.*ignored' "$WORK/player.log" ||
    fail "the prompt was not answered Ignore: $(cat "$WORK/player.log")"
}

# Row: Minimize iconifies both windows; restoring either brings both back.
test_minimize_together() {
  player_start
  local restore other
  for restore in "$PANEL" "$MOVIE"; do
    other=$PANEL
    [ "$restore" = "$PANEL" ] && other=$MOVIE
    wait_for "the control panel on the screen" is_viewable "$PANEL"
    click_panel "${minimize_button[@]}"
    wait_for "the control panel iconified" is_iconic "$PANEL"
    wait_for "the movie window iconified" is_iconic "$MOVIE"
    wmctrl -i -a "$restore"
    wait_for "the restored window back" is_normal "$restore"
    poll 3 is_normal "$other" ||
      fail "restoring window $restore left window $other $(wm_state "$other")"
  done
}

# Row: Title off and on again keep a minimised movie window minimised; M then returns
# it to the normal state.
test_title_keeps_minimized() {
  player_start
  xdotool windowminimize "$MOVIE"
  wait_for "the movie window iconified" is_iconic "$MOVIE"
  type_into "$PANEL" t t
  holds 1 on_movie is_iconic || fail "T, T: the minimised movie window is $(on_movie wm_state) now"
  xdotool key m
  wait_for "M to restore the movie window" on_movie is_normal
  holds 0.5 not on_movie is_maximized || fail "M on a minimised movie window maximised it"
}

# Row: the control panel tells the window manager that it offers no close, minimise
# or maximise: Motif hints with the functions given as "move" alone and decorations
# without menu or boxes. (openbox honours this for maximise only; it keeps the close
# and minimise boxes of any framed window whatever the hints say.)
test_panel_boxes() {
  player_start
  local hints actions
  hints=$(xprop -id "$PANEL" _MOTIF_WM_HINTS)
  [ "$(sed -n 's/.*= //p' <<<"$hints" | tr -d ' ')" = "0x3,0x4,0xa,0x0,0x0" ] ||
    fail "the control panel's Motif hints allow more than moving: $hints"
  actions=$(xprop -id "$PANEL" _NET_WM_ALLOWED_ACTIONS)
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    ! grep -q "_NET_WM_ACTION_$action" <<<"$actions" ||
      fail "the window manager offers $action on the control panel: $actions"
  done
  grep -q _NET_WM_ACTION_MOVE <<<"$actions" || fail "the control panel cannot be moved: $actions"
}

# Row: freeing the movie held empties the movie window's caption: the window's name
# is empty, not replaced by the application's name.
test_empty_caption() {
  player_start /DELAY 0 /PLAY "$DEMO" /PLAY missing.flc
  freed() { ! xprop -id "$1" WM_NAME | grep -q -e ImageForm -e DEMO; }
  wait_for "the held movie freed" on_movie freed
  local names
  names=$(xprop -id "$(movie)" _NET_WM_NAME WM_NAME _NET_WM_VISIBLE_NAME)
  # xprop prints an empty text as nothing after "= ".
  grep -Eq '^_NET_WM_NAME\(UTF8_STRING\) = (""|)$' <<<"$names" &&
    grep -Eq '^WM_NAME\(STRING\) = (""|)$' <<<"$names" ||
    fail "the caption is not empty: $(xargs -0 <<<"$names")"
  # openbox draws a placeholder of its own for a window without a name; the
  # application's name must not appear.
  ! grep -qi 'VISIBLE_NAME.*zarvin' <<<"$names" || fail "the title bar shows: $(xargs -0 <<<"$names")"
}

# Row: the open dialog's file types read as their labels, as Qt shows them on X11
# under the window manager.
test_open_dialog_filter() {
  (cd "$WORK" && QT_QPA_PLATFORM=xcb timeout 60 "$DIALOGS_TEST") ||
    fail "the open dialog's file types (above)"
}

# The movie window's caption (_NET_WM_NAME), as its one line of text.
movie_caption() { xprop -id "$(movie)" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# K of the caption's " — frame K of N"; fails without one.
caption_frame() {
  local k
  k=$(movie_caption | sed -n 's/.* — frame \([0-9][0-9]*\) of [0-9][0-9]*$/\1/p')
  [ -n "$k" ] && echo "$k"
}
# The movie window's client area on the screen as raw RGB bytes (ffmpeg's X11 grab).
grab_movie() {
  geometry "$(movie)"
  ffmpeg -v error -f x11grab -draw_mouse 0 -video_size "${CW}x${CH}" -i "$DISPLAY+$CX,$CY" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 -y "$1"
}
# The exporter's picture of record R as raw RGB bytes (ffmpeg reads the PNG).
exported_record() {
  ffmpeg -v error -i "$WORK/frames/$(printf 'frame-%04d.png' "$1")" -f rawvideo -pix_fmt rgb24 \
    -y "$WORK/record-$1.rgb"
}
# The movie window shows exactly the exporter's picture of record R.
shows_record() {
  [ -f "$WORK/record-$1.rgb" ] || exported_record "$1"
  grab_movie "$WORK/shown.rgb" && cmp -s "$WORK/shown.rgb" "$WORK/record-$1.rgb"
}
require_ffmpeg() {
  command -v ffmpeg >/dev/null || {
    echo "SKIP: this case needs ffmpeg (scripts/install-deps)"
    exit 77
  }
}
# The movie's frame count from the exporter's summary.
movie_frames() { "$EXPORT" --info "$DEMO" | sed -n 's/^frames: \([0-9][0-9]*\).*/\1/p'; }

# Row: with real key events, Space pauses a playback from memory (the caption carries
# the frame number, the picture holds and is the exporter's picture of that frame),
# Right shows the next frame and Home the first, each the exporter's picture; Space
# goes on and gives the caption back.
test_review_keys() {
  require_ffmpeg
  "$EXPORT" "$DEMO" "$WORK/frames" >/dev/null || fail "zarvin-export could not write the frames"
  local frames name k record held
  player_start /LOOPON /PLAY "$DEMO"
  name=$(movie_caption)
  type_into "$MOVIE" space
  wait_for "the frame number in the caption" caption_frame
  k=$(caption_frame)
  frames=$(movie_frames)
  [ "$(movie_caption)" = "$name — frame $k of $frames" ] ||
    fail "paused caption: '$(movie_caption)', expected '$name — frame $k of $frames'"
  # Frame K is record K - 1; frame 1 may also be the ring frame's picture.
  record=$((k - 1))
  poll 3 shows_record "$record" || { [ "$k" = 1 ] && poll 3 shows_record "$frames"; } ||
    fail "paused at frame $k: the window does not show the exporter's record $record"
  cp "$WORK/shown.rgb" "$WORK/held.rgb"
  sleep 1
  held=$(caption_frame)
  grab_movie "$WORK/later.rgb"
  [ "$held" = "$k" ] && cmp -s "$WORK/held.rgb" "$WORK/later.rgb" ||
    fail "the paused frame did not hold: frame $held after a second, was $k"

  xdotool key Right
  local next=$((k % frames + 1)) next_record=$((k < frames ? k : frames))
  wait_for "Right: frame $next in the caption" test_caption_is "$next"
  poll 3 shows_record "$next_record" ||
    fail "Right: the window does not show the exporter's record $next_record"

  xdotool key Home
  wait_for "Home: frame 1 in the caption" test_caption_is 1
  poll 3 shows_record 0 || fail "Home: the window does not show the exporter's record 0"

  xdotool key space
  wait_for "Space to go on (the caption as before)" test_caption_name "$name"
}
test_caption_is() { [ "$(caption_frame)" = "$1" ]; }
test_caption_name() { [ "$(movie_caption)" = "$1" ]; }

# Row: a paused playback sleeps: the player's CPU time while paused stays below 0.3 %
# of a core (it plays at full speed, Delay 0, before the pause). CPU time is the sum
# of the run times of the player's threads in nanoseconds (/proc/PID/task/*/schedstat).
# Five seconds show a spin (a loop that never sleeps uses a fifth of a core or more)
# and anything that wakes more often than every 10 ms; a sleeping player uses about
# 0.1 ms in them.
test_paused_cpu() {
  local seconds=${PAUSED_SECONDS:-5} before after used
  player_start /LOOPON /DELAY 0 /PLAY "$DEMO"
  type_into "$MOVIE" space
  wait_for "the pause" caption_frame
  sleep 1
  cpu_ns() { cat /proc/"$PLAYER_PID"/task/*/schedstat | awk '{ns += $1} END {printf "%d\n", ns}'; }
  before=$(cpu_ns)
  sleep "$seconds"
  after=$(cpu_ns)
  used=$((after - before))
  echo "paused for $seconds s: $((used / 1000)) us of CPU time =" \
    "$(awk "BEGIN{printf \"%.4f\", 100 * $used / ($seconds * 1e9)}") % of a core"
  # 0.3 % of a core: 3 ms of CPU time a second.
  [ "$used" -lt $((seconds * 3000000)) ] ||
    fail "the paused player used $((used / 1000)) us of CPU time in $seconds s (0.3 % of a core: $((seconds * 3000)) us)"
  caption_frame >/dev/null || fail "the pause ended by itself"
}

"test_$case_name"
echo "PASS: $case_name"
