#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop entry as launchers read it: with the entry and the FLIC MIME type
# installed under a temporary XDG_DATA_HOME and Zarvin the default for video/x-flic,
# `xdg-open` and `gio launch` start the player on a movie whose name holds spaces. It
# runs in ${XDG_CONFIG_HOME}/zarvin (created), plays the movie (its window is captioned
# with the movie's name) and keeps its settings there. Without zarvin on PATH, the
# entry's TryExec makes `gio launch` refuse it.
#   launch_test.sh ZARVIN DESKTOP_ENTRY MIME_XML MOVIE
# Exits 77 (skipped) when Xvfb, xdotool, xdg-utils or gio are missing.
set -euo pipefail
ZARVIN=$(realpath "$1")
ENTRY=$(realpath "$2")
MIME=$(realpath "$3")
MOVIE=$(realpath "$4")
TIMEOUT=${LAUNCH_TIMEOUT:-20}

for tool in Xvfb xdotool xdg-open xdg-mime gio update-mime-database; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: needs $tool (Debian: xvfb xdotool xdg-utils libglib2.0-bin shared-mime-info; scripts/install-deps)"
    exit 77
  }
done

# shellcheck source=../support/shell_lib.sh
. "$(dirname "$0")/../support/shell_lib.sh"

T=$(mktemp -d)
XVFB_PID=""
LAUNCHER_PID=""
PLAYER_PID=""
cleanup() {
  for pid in $PLAYER_PID $LAUNCHER_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

# A private desktop: its own home, data, configuration and runtime folders, no
# desktop environment (xdg-open's generic mode), and zarvin on PATH.
export HOME="$T/home" XDG_DATA_HOME="$T/data" XDG_CONFIG_HOME="$T/config"
export XDG_RUNTIME_DIR="$T/runtime"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages" "$XDG_CONFIG_HOME" "$T/bin"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ln -s "$ZARVIN" "$T/bin/zarvin"
PATH_WITH="$T/bin:$PATH"
cp "$ENTRY" "$XDG_DATA_HOME/applications/zarvin.desktop"
cp "$MIME" "$XDG_DATA_HOME/mime/packages/zarvin.xml"
update-mime-database "$XDG_DATA_HOME/mime" >/dev/null 2>&1
xdg-mime default zarvin.desktop video/x-flic
[ "$(xdg-mime query default video/x-flic)" = zarvin.desktop ] ||
  fail "xdg-mime did not make zarvin.desktop the default: $(xdg-mime query default video/x-flic)"

mkdir "$T/movies"
cp "$MOVIE" "$T/movies/MOVIE WITH SPACES.flc"

# -noreset (in start_xvfb): without a window manager the player is the server's only
# client, and a server that resets when its last client leaves refuses the next launch.
start_xvfb "$T" "$TIMEOUT"

settings_dir="$XDG_CONFIG_HOME/zarvin"
# The player's movie window, captioned with the movie's name as the launcher gave it.
movie_window() { xdotool search --name 'MOVIE WITH SPACES\.flc$' | head -n 1; }

# launch NAME COMMAND...: starts the launcher in the movies folder and checks the
# player it starts.
launch() {
  local what=$1
  shift
  rm -rf "$settings_dir"
  (cd "$T/movies" && exec env PATH="$PATH_WITH" "$@" >"$T/$what.log" 2>&1) &
  LAUNCHER_PID=$!
  poll "$TIMEOUT" movie_window || fail "$what: no movie window: $(cat "$T/$what.log")"
  local pid
  pid=$(xdotool getwindowpid "$(movie_window)")
  PLAYER_PID=$pid
  [ "$(readlink "/proc/$pid/cwd")" = "$settings_dir" ] ||
    fail "$what: the player runs in $(readlink "/proc/$pid/cwd"), not $settings_dir"
  # Closed as a logout closes it: the settings file is written in the folder.
  kill -TERM "$pid"
  poll "$TIMEOUT" not_running "$pid" || fail "$what: the player did not close on SIGTERM"
  [ "$(stat -c %s "$settings_dir/ZARVIN.CFG" 2>/dev/null)" = 11 ] ||
    fail "$what: no settings file in $settings_dir"
  wait "$LAUNCHER_PID" 2>/dev/null || true
  LAUNCHER_PID="" PLAYER_PID=""
  echo "$what: played in $settings_dir"
}
not_running() { ! kill -0 "$1" 2>/dev/null; }

launch xdg-open xdg-open "MOVIE WITH SPACES.flc"
launch gio-launch gio launch "$XDG_DATA_HOME/applications/zarvin.desktop" "$T/movies/MOVIE WITH SPACES.flc"

# TryExec: without zarvin on PATH the launcher refuses the entry rather than report a
# start that never happens.
if (cd "$T/movies" && gio launch "$XDG_DATA_HOME/applications/zarvin.desktop" "MOVIE WITH SPACES.flc") \
  >"$T/refused.log" 2>&1; then
  fail "gio launch accepted the entry without zarvin on PATH"
fi
echo "gio launch refuses the entry without zarvin on PATH: $(head -c 200 "$T/refused.log")"
