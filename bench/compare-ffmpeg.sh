#!/usr/bin/env bash
# Times `zarvin-export --raw` against ffmpeg decoding the same long movies to raw
# palette indices, side by side in one hyperfine run per movie, and reports the
# memory taken by loading each movie into the frame table.
#
#   bench/compare-ffmpeg.sh [BUILD_DIR]        (default: build)
#
# The movies are made in a temporary folder: a.fli from ../shared/flics looped to
# about 4000 frames, and a 640 x 480 FLC of 1000 DELTA_FLC frames. ffmpeg and
# hyperfine are needed for the measurement only (Debian packages); they are
# installed when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shared="${ZARVIN_SHARED_FLICS:-$root/../shared/flics}"
runs="${RUNS:-20}"

missing=()
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v hyperfine >/dev/null || missing+=(hyperfine)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing for the measurement: ${missing[*]}"
  $sudo apt-get install -y "${missing[@]}" >/dev/null
fi
[ -x /usr/bin/time ] || echo "(GNU time is missing: the resident-size line is skipped)"

cmake --build "$build" --target zarvin-export zarvin-make-long-movie zarvin-load-movie >/dev/null
export_tool="$build/tools/export/zarvin-export"
make_movie="$build/tools/export/zarvin-make-long-movie"
load_movie="$build/tools/export/zarvin-load-movie"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
movies=()
if [ -f "$shared/a.fli" ]; then
  "$make_movie" loop "$shared/a.fli" "$work/long.fli"
  movies+=("$work/long.fli")
else
  echo "($shared/a.fli is absent: the looped FLI is skipped)"
fi
"$make_movie" flc "$work/big.flc" 1000 640 480
movies+=("$work/big.flc")

echo
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for movie in "${movies[@]}"; do
  echo
  echo "== $(basename "$movie"): $(stat -c %s "$movie") bytes"
  "$export_tool" --info "$movie" | sed -n '2,5p'
  # hyperfine sends each command's standard output to /dev/null.
  hyperfine -N --warmup 3 --runs "$runs" \
    "$export_tool --raw $movie" \
    "ffmpeg -v error -i $movie -f rawvideo -pix_fmt pal8 -y /dev/null"
  echo "-- loading into the frame table:"
  "$load_movie" "$movie" | sed -n '2,$p'
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "maximum resident size of the loader process: %M KiB" "$load_movie" "$movie" >/dev/null
  fi
done
