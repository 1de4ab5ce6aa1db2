#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Eye of GNOME shows a FLIC movie through the loader of the build tree: on a private
# Xvfb, with the loader cache and the FLIC MIME type of the build tree, `eog` opens
# the movie; its window then shows one of the exporter's pictures of the movie pixel
# for pixel at 100 %, and a moment later another one (it plays the animation).
#   eog_test.sh LOADER_CACHE MIME_DATA_DIR ZARVIN_EXPORT MOVIE
# Exits 77 (skipped) without eog, Xvfb, ImageMagick's import, Pillow or the movie.
set -euo pipefail
CACHE=$(realpath "$1")
DATA=$(realpath "$2")
EXPORT=$(realpath "$3")
MOVIE=$4
TIMEOUT=${EOG_TIMEOUT:-30}

for tool in eog Xvfb import /usr/bin/python3; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: needs $tool (Debian: eog xvfb imagemagick python3-pil; scripts/install-deps)"
    exit 77
  }
done
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "SKIP: needs python3-pil"; exit 77; }
[ -f "$MOVIE" ] || { echo "SKIP: $MOVIE is absent"; exit 77; }

# shellcheck source=../support/shell_lib.sh
. "$(dirname "$0")/../support/shell_lib.sh"
FIND="$(dirname "$0")/find_frame.py"

T=$(mktemp -d)
XVFB_PID=""
EOG_PID=""
cleanup() {
  for pid in $EOG_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

"$EXPORT" "$MOVIE" "$T/frames" >/dev/null || fail "zarvin-export could not export $MOVIE"

# A private desktop: home, settings in memory, no session bus to find another eog.
export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_CACHE_HOME="$T/cache"
export XDG_RUNTIME_DIR="$T/runtime" XDG_DATA_DIRS="$DATA:/usr/local/share:/usr/share"
export GDK_PIXBUF_MODULE_FILE="$CACHE" GDK_BACKEND=x11 GDK_SCALE=1 GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_xvfb "$T" "$TIMEOUT"

eog --new-instance "$MOVIE" >"$T/eog.log" 2>&1 &
EOG_PID=$!

# shown: the exporter's picture on the screen now ("frame-NNNN X Y"), if any.
shown() {
  import -window root "$T/shot.png" 2>/dev/null && /usr/bin/python3 "$FIND" "$T/shot.png" "$T/frames"
}
first=""
found_first() { first=$(shown); }
poll "$TIMEOUT" found_first ||
  fail "no picture of the movie on the screen: $(cat "$T/eog.log")"
echo "eog shows ${first}"
first_frame=${first%% *}
another() {
  local now
  now=$(shown) || return 1
  [ "${now%% *}" != "$first_frame" ] && echo "then ${now}"
}
poll "$TIMEOUT" another || fail "eog's picture stays at $first: the animation does not play"
