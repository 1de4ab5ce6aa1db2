#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory (the largest resident set, from /usr/bin/time) of a program that shows a
# long movie through the gdk-pixbuf loader of the build tree: the movie is fed to a
# GdkPixbufLoader in 64 KiB pieces, as image viewers do, and its animation is played
# through every picture of one lap and a few of the next (each advance at the end of
# the picture before); and the same with the movie opened by name
# (gdk_pixbuf_animation_new_from_file). Also the program without a movie, for what
# Python and gdk-pixbuf take by themselves.
#   bench/pixbuf-memory.sh [BUILD_DIR [FRAMES [WIDTH HEIGHT]]]
# BUILD_DIR defaults to build; the movie is zarvin-make-long-movie's flc of FRAMES
# (default 3200) frames of WIDTH x HEIGHT (default 640 x 480).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
frames="${2:-3200}"
width="${3:-640}"
height="${4:-480}"
cache="$build/pixbuf-loaders/loaders.cache"
maker="$build/bench/zarvin-make-long-movie"
for need in "$cache" "$maker" /usr/bin/time; do
  [ -e "$need" ] || { echo "pixbuf-memory: $need is missing; build first" >&2; exit 2; }
done
/usr/bin/python3 -c "import gi; gi.require_version('GdkPixbuf', '2.0')" 2>/dev/null ||
  { echo "pixbuf-memory: needs python3-gi and gir1.2-gdkpixbuf-2.0" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
movie="$work/long.flc"
"$maker" flc "$movie" "$frames" "$width" "$height" >/dev/null

cat >"$work/walk.py" <<'PY'
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib

path, pictures, way = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if way == "pieces":
    loader = GdkPixbuf.PixbufLoader.new_with_type("flic")
    with open(path, "rb") as f:
        while block := f.read(65536):
            loader.write(block)
    loader.close()
    animation = loader.get_animation()
elif way == "file":
    animation = GdkPixbuf.PixbufAnimation.new_from_file(path)
else:
    sys.exit(0)
start = GLib.TimeVal()
iterator = animation.get_iter(start)
now = 0
shown = 1
for _ in range(pictures):
    delay = iterator.get_delay_time()
    if delay < 0:
        break
    now += delay
    t = GLib.TimeVal()
    t.tv_sec, t.tv_usec = now // 1000, now % 1000 * 1000
    if iterator.advance(t):
        shown += 1
    iterator.get_pixbuf()
print(f"{shown} pictures shown, {now / 1000:.1f} s of the movie", file=sys.stderr)
PY

run() {  # LABEL PICTURES WAY
  local kib
  GDK_PIXBUF_MODULE_FILE="$cache" /usr/bin/time -f %M -o "$work/peak" \
    /usr/bin/python3 "$work/walk.py" "$movie" "$2" "$3" 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  kib=$(tail -n 1 "$work/peak")
  printf '%-32s %8.1f MB   (%s)\n' "$1" "$(awk "BEGIN{print $kib/1024}")" "$(head -n 1 "$work/err")"
}
printf 'movie: %d frames of %d x %d, %.1f MB\n' "$frames" "$width" "$height" \
  "$(awk "BEGIN{print $(stat -c %s "$movie")/1048576}")"
run "Python and gdk-pixbuf alone" 0 none
for way in pieces file; do
  run "$way: loaded, first picture" 0 "$way"
  run "$way: one lap and 100 more" $((frames + 1 + 100)) "$way"
done
