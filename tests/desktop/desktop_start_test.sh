#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The player started as a desktop starts it, under Xvfb with openbox: `gio launch`
# runs the installed desktop entry's own Exec line. A file that is no movie shows the
# player's "Error" dialog and the player stays open; a start without a file (from the
# menu) shows the player and no open dialog; the open dialog starts in the home folder
# after a launcher's start, and in the folder a shell started the player in with
# --in-config-dir, never in the settings folder.
#   desktop_start_test.sh ZARVIN DESKTOP_ENTRY MOVIE
# Exits 77 (skipped) when Xvfb, openbox, xdotool, wmctrl, x11-utils or gio are missing.
set -euo pipefail
ZARVIN=$(realpath "$1")
ENTRY=$(realpath "$2")
MOVIE=$(realpath "$3")

# shellcheck source=../wm/wm_lib.sh
. "$(dirname "$0")/../wm/wm_lib.sh"
wm_tools+=(gio)
wm_require_tools
wm_start

# A private desktop in WORK: its own home, data, configuration and runtime folders,
# no desktop environment, zarvin on PATH, and the entry where launchers find it.
T=$WORK
export HOME="$T/home" XDG_DATA_HOME="$T/data" XDG_CONFIG_HOME="$T/config"
export XDG_RUNTIME_DIR="$T/runtime"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$T/bin" "$T/movies"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ln -s "$ZARVIN" "$T/bin/zarvin"
export PATH="$T/bin:$PATH"
entry="$XDG_DATA_HOME/applications/zarvin.desktop"
cp "$ENTRY" "$entry"
printf 'not a movie at all, but long enough to be read as a header %.0s' {1..4} >"$T/movies/notes.flc"
cp "$MOVIE" "$HOME/in home.flc"
cp "$MOVIE" "$T/movies/in movies.flc"
settings="$XDG_CONFIG_HOME/zarvin"

# The player that the last start made: sets PLAYER_PID and PANEL.
started_player() {
  local id
  id=$(xdotool search --all --onlyvisible --name '^Zarvin$' 2>/dev/null | head -n 1)
  [ -n "$id" ] || return 1
  PLAYER_PID=$(xdotool getwindowpid "$id")
  PANEL=$id
}
# The player's visible windows other than the control panel and the movie window,
# one a line: its dialogs.
dialogs() {
  local id movie_id
  movie_id=$(movie || true)
  for id in $(xdotool search --all --onlyvisible --pid "$PLAYER_PID" 2>/dev/null); do
    [ "$id" = "$PANEL" ] || [ "$id" = "$movie_id" ] && continue
    [ "$(wm_state "$id")" = Normal ] && echo "$id"
  done
}
has_dialog() { [ -n "$(dialogs)" ]; }
named_error_dialog() { xdotool search --all --onlyvisible --pid "$PLAYER_PID" --name '^Error$'; }
running() { kill -0 "$PLAYER_PID" 2>/dev/null; }
# The movie window's caption.
caption() { xprop -id "$(movie)" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
caption_is() { [ "$(caption)" = "$1" ]; }
# Closes the player as a logout does.
stop_player() {
  kill -TERM "$PLAYER_PID"
  poll "$WM_TIMEOUT" not running || fail "$1: the player did not close on SIGTERM"
  PLAYER_PID=""
}
# start NAME COMMAND...: runs COMMAND in the movies folder and waits for the player.
start() {
  local what=$1
  shift
  (cd "$T/movies" && exec "$@" >"$T/$what.log" 2>&1) &
  wait_for "$what: the control panel" started_player
  wait_for "$what: the movie window" movie_shown
}
# open_in_dialog WHAT NAME: Load (its key, O), then NAME typed into the open dialog.
open_in_dialog() {
  type_into "$PANEL" o
  wait_for "$1: the open dialog" has_dialog
  local dialog
  dialog=$(dialogs | head -n 1)
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  wait_for "$1: the open dialog active" is_active "$dialog"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# A file that is no movie: the load's own dialog, and the player stays open.
start no-movie gio launch "$entry" "$T/movies/notes.flc"
wait_for "no-movie: the Error dialog" named_error_dialog
error_dialog=$(named_error_dialog | head -n 1)
xdotool windowactivate --sync "$error_dialog" >/dev/null 2>&1 || true
xdotool key Return
wait_for "no-movie: the Error dialog to close" not named_error_dialog
holds 1 running || fail "no-movie: the player ended after the dialog: $(cat "$T/no-movie.log")"
is_viewable "$PANEL" || fail "no-movie: the control panel is gone"
stop_player no-movie
echo "no-movie: the Error dialog, and the player stayed"

# From the menu, without a file: the player, and no dialog at all; the open dialog
# then starts in the home folder.
start menu gio launch "$entry"
holds 2 not has_dialog || fail "menu: a dialog came up by itself ($(dialogs | xargs))"
open_in_dialog menu "in home.flc"
wait_for "menu: the movie from the home folder" caption_is "$HOME/in home.flc"
stop_player menu
echo "menu: no dialog at the start; the open dialog began in $HOME"

# From a shell with --in-config-dir: the open dialog starts in the shell's folder, not
# in the settings folder where the player runs.
start shell zarvin --in-config-dir
[ "$(readlink "/proc/$PLAYER_PID/cwd")" = "$settings" ] || fail "shell: the player does not run in $settings"
open_in_dialog shell "in movies.flc"
wait_for "shell: the movie from the folder the shell was in" caption_is "$T/movies/in movies.flc"
stop_player shell
echo "shell: the open dialog began in $T/movies"
