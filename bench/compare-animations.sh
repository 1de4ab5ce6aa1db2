#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `zarvin-export --gif` and `--apng` against ffmpeg making a GIF and an rgb24
# APNG of the same movies, and prints the time ratio and the sizes side by side.
#
#   bench/compare-animations.sh [BUILD_DIR]        (default: build)
#
# The movies are made in a temporary folder: a.fli from ../shared/flics (or
# $ZARVIN_SHARED_FLICS) looped to about 4000 frames (3841 records), and a 640 x 480
# FLC of 1000 DELTA_FLC frames of a busy drawn scene with colour cycling. ffmpeg and
# hyperfine are needed (Debian packages) and installed when missing. Each command
# runs RUNS times (default 10) after a warm-up; the ratio is ffmpeg's mean time over
# zarvin-export's (above 1: zarvin-export is faster). The sizes are those of the
# files written in the last run; the bounds are 1.5 times ffmpeg's GIF (which is
# lossy) and ffmpeg's APNG.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shared="${ZARVIN_SHARED_FLICS:-$root/../shared/flics}"
runs="${RUNS:-10}"

missing=()
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v hyperfine >/dev/null || missing+=(hyperfine)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing for the measurement: ${missing[*]}"
  $sudo apt-get install -y "${missing[@]}" >/dev/null
fi

cmake --build "$build" --target zarvin-export zarvin-make-long-movie >/dev/null
export_tool="$build/src/export/zarvin-export"
make_movie="$build/bench/zarvin-make-long-movie"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
movies=()
if [ -f "$shared/a.fli" ]; then
  "$make_movie" loop "$shared/a.fli" "$work/long.fli"
  movies+=("$work/long.fli")
else
  echo "($shared/a.fli is absent: the looped FLI is skipped)"
fi
"$make_movie" flc "$work/busy.flc" 1000 640 480
movies+=("$work/busy.flc")

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"
table="$work/table"
: >"$table"
for movie in "${movies[@]}"; do
  name="$(basename "$movie")"
  echo
  echo "== $name: $(stat -c %s "$movie") bytes"
  "$export_tool" --info "$movie" | sed -n '3,5p'
  for format in gif apng; do
    ours="$work/$name.zarvin.$format"
    theirs="$work/$name.ffmpeg.$format"
    if [ "$format" = gif ]; then
      ffmpeg_command="ffmpeg -v error -y -i $movie -f gif $theirs"
    else
      ffmpeg_command="ffmpeg -v error -y -i $movie -pix_fmt rgb24 -plays 0 -f apng $theirs"
    fi
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/$name.$format.json" \
      "$export_tool --$format -y -o $ours $movie" "$ffmpeg_command"
    python3 - "$work/$name.$format.json" "$name" "$format" "$(stat -c %s "$ours")" \
      "$(stat -c %s "$theirs")" >>"$table" <<'PY'
import json, sys
path, name, fmt, ours, theirs = sys.argv[1:6]
results = json.load(open(path))["results"]
mine, ffmpeg = results[0]["mean"], results[1]["mean"]
ours, theirs = int(ours), int(theirs)
bound = 1.5 * theirs if fmt == "gif" else theirs
print(f"{name:10} {fmt:5} {mine:8.3f} s {ffmpeg:8.3f} s {ffmpeg / mine:7.2f}x "
      f"{ours:>11,} B {theirs:>11,} B {ours / theirs:6.2f} {'within' if ours <= bound else 'OVER'}")
PY
  done
done
echo
echo "movie      format  zarvin     ffmpeg      ratio       zarvin size   ffmpeg size  size  bound"
cat "$table"
