#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `zarvin-export --raw` on its best and on its portable kernels
# (ZARVIN_SIMD=best, ZARVIN_SIMD=portable) against ffmpeg decoding the same long movies
# to raw palette indices, the three side by side in one hyperfine run per movie, and
# reports the
# memory taken by loading each movie into the frame table. Then times the export of
# PNG pictures against ffmpeg writing the same pictures as PNG files, the two in turn,
# and prints the median ratio of the pairs' wall times and the files' total sizes.
#
#   bench/compare-ffmpeg.sh [--raw | --png | --export] [BUILD_DIR]   (default: all; build)
#
# --export: the exporter's threaded outputs against ffmpeg, one table: PNG frames of
# a.fli and of png640.flc, and the animated GIF of testsrc2.flc (below), each on every
# processor this script may use and with `taskset -c 0,1`; whole processes, ours and
# ffmpeg's in turn, PAIRS pairs (default 7) after a warm-up pair, the median of the
# pairs' ratios of ffmpeg's wall time to ours (above 2: at least twice as fast).
#
# PNG: a.fli from ../shared/flics, and png640.flc, 200 frames plus the ring frame of
# 640 x 480 made by `zarvin-make-long-movie flc` (the scene of big.flc below).
#
# The movies are made in a temporary folder: a.fli from ../shared/flics looped to
# about 4000 frames; testsrc2.flc, ffmpeg's busy moving test picture (testsrc2) as
# 3200 pictures of 640 x 480 in pal8, written as DELTA_FLC frames by the FLIC writer;
# a 640 x 480 FLC of 1000 DELTA_FLC frames of a drawn scene (big.flc); and the same
# pictures in packets of one and two words, as a simpler encoder writes them
# (short.flc). ffmpeg and
# hyperfine are needed for the measurement only (Debian packages); they are
# installed when missing. The comparisons run at a raised priority (nice -n -5)
# when that is allowed, since the times of a shared machine vary widely.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
parts="raw png export"
case "${1:-}" in
  --raw) parts="raw"; shift ;;
  --png) parts="png"; shift ;;
  --export) parts="export"; shift ;;
esac
build="${1:-$root/build}"
shared="${ZARVIN_SHARED_FLICS:-$root/../shared/flics}"
runs="${RUNS:-20}"
testsrc_frames="${TESTSRC_FRAMES:-3200}"

missing=()
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing for the measurement: ${missing[*]}"
  $sudo apt-get install -y "${missing[@]}" >/dev/null
fi
[ -x /usr/bin/time ] || echo "(GNU time is missing: the resident-size line is skipped)"

cmake --build "$build" --target zarvin-export zarvin-make-long-movie zarvin-load-movie >/dev/null
export_tool="$build/src/export/zarvin-export"
make_movie="$build/bench/zarvin-make-long-movie"
load_movie="$build/bench/zarvin-load-movie"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
priority=()
if nice -n -5 true 2>/dev/null; then priority=(nice -n -5); fi

echo
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load: $(cut -d' ' -f1-3 /proc/loadavg)"
subsets=$(grep -m1 '^flags' /proc/cpuinfo | tr ' ' '\n' | grep '^avx512' | tr '\n' ' ' || true)
echo "AVX-512 subsets: ${subsets:-none}"
echo "best:     $(ZARVIN_SIMD=best "$export_tool" --version | sed -n 2p)"
echo "portable: $(ZARVIN_SIMD=portable "$export_tool" --version | sed -n 2p)"

# zarvin-export --raw against ffmpeg's rawvideo, and the loader's memory.
compare_raw() {
  local movies=() movie
  if [ -f "$shared/a.fli" ]; then
    "$make_movie" loop "$shared/a.fli" "$work/long.fli"
    movies+=("$work/long.fli")
  else
    echo "($shared/a.fli is absent: the looped FLI is skipped)"
  fi
  echo "making testsrc2.flc: $testsrc_frames pictures of ffmpeg's testsrc2, 640 x 480, pal8"
  ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=25" -frames:v "$testsrc_frames" \
    -pix_fmt pal8 -f rawvideo pipe:1 | "$make_movie" pal8 - "$work/testsrc2.flc" 640 480
  movies+=("$work/testsrc2.flc")
  "$make_movie" flc "$work/big.flc" 1000 640 480
  movies+=("$work/big.flc")
  "$make_movie" flc-short "$work/short.flc" 1000 640 480
  movies+=("$work/short.flc")

  for movie in "${movies[@]}"; do
    echo
    echo "== $(basename "$movie"): $(stat -c %s "$movie") bytes"
    "$export_tool" --info "$movie" | sed -n '2,5p'
    # hyperfine sends each command's standard output to /dev/null.
    "${priority[@]}" hyperfine -N --warmup 3 --runs "$runs" \
      "env ZARVIN_SIMD=best $export_tool --raw $movie" \
      "env ZARVIN_SIMD=portable $export_tool --raw $movie" \
      "ffmpeg -v error -i $movie -f rawvideo -pix_fmt pal8 -y /dev/null"
    echo "-- loading into the frame table:"
    "$load_movie" "$movie" | sed -n '2,$p'
    # The decoder alone: what of the times above is not reading the file, writing the
    # pictures and starting the program.
    echo "-- decoding alone, the records held in memory:"
    for simd in best portable; do
      echo "$simd: $(ZARVIN_SIMD=$simd "${priority[@]}" "$load_movie" --decode 10 "$movie" |
        sed -n 's/^decoding every record, //p')"
    done
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f "maximum resident size of the loader process: %M KiB" "$load_movie" "$movie" >/dev/null
    fi
  done
}

compare_png() {
  local movies=() movie ours theirs
  if [ -f "$shared/a.fli" ]; then
    movies+=("$shared/a.fli")
  else
    echo "($shared/a.fli is absent: its PNG comparison is skipped)"
  fi
  "$make_movie" flc "$work/png640.flc" 200 640 480 >/dev/null
  movies+=("$work/png640.flc")
  ours="$work/png-zarvin"
  theirs="$work/png-ffmpeg"
  for movie in "${movies[@]}"; do
    echo
    echo "== PNG pictures of $(basename "$movie"): $("$export_tool" --info "$movie" | sed -n 's/^size: //p'), $("$export_tool" --info "$movie" | sed -n 's/^frames: //p')"
    # The two in turn, A B A B ..., after three warm-up pairs: each pair's ratio is
    # taken under the same load, which moves a lot on a shared machine.
    "${priority[@]}" python3 - "$export_tool" "$movie" "$ours" "$theirs" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
exe, movie, ours, theirs, runs = sys.argv[1:6]

def timed(command, folder, make):
    shutil.rmtree(folder, ignore_errors=True)
    if make:
        os.mkdir(folder)
    start = time.perf_counter()
    subprocess.run(command, check=True)
    return time.perf_counter() - start

def zarvin():
    return timed([exe, movie, ours], ours, False)

def ffmpeg():
    return timed(["ffmpeg", "-v", "error", "-i", movie, theirs + "/frame-%04d.png"], theirs, True)

def total(folder):
    sizes = [e.stat().st_size for e in os.scandir(folder) if e.name.startswith("frame-")]
    return sum(sizes), len(sizes)

for _ in range(3):
    zarvin(), ffmpeg()
pairs = [(zarvin(), ffmpeg()) for _ in range(int(runs))]
ratios = sorted(f / z for z, f in pairs)
z, f = (statistics.median(t) for t in zip(*pairs))
print(f"zarvin-export: median {z * 1000:.0f} ms, ffmpeg: median {f * 1000:.0f} ms ({len(pairs)} pairs)")
print(f"PNG ratio (ffmpeg's wall time / zarvin-export's, median of the pairs): "
      f"{statistics.median(ratios):.2f}  (pairs {ratios[0]:.2f} to {ratios[-1]:.2f})")
(ob, of), (tb, tf) = total(ours), total(theirs)
print(f"PNG sizes: zarvin-export {ob} bytes in {of} files, ffmpeg {tb} bytes in {tf} files"
      f" ({ob / tb:.3f} of ffmpeg's)")
PY
  done
}

# The table of the threaded outputs: each row's two commands in turn, pair by pair.
compare_export() {
  local movies=() testsrc="$work/testsrc2.flc" cpus=()
  [ -f "$shared/a.fli" ] || { echo "($shared/a.fli is absent: its rows are skipped)"; }
  "$make_movie" flc "$work/png640.flc" 200 640 480 >/dev/null
  if [ ! -f "$testsrc" ]; then
    echo "making testsrc2.flc: $testsrc_frames pictures of ffmpeg's testsrc2, 640 x 480, pal8"
    ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=25" -frames:v "$testsrc_frames" \
      -pix_fmt pal8 -f rawvideo pipe:1 | "$make_movie" pal8 - "$testsrc" 640 480
  fi
  echo
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  "${priority[@]}" python3 - "$export_tool" "$shared/a.fli" "$work" "${PAIRS:-7}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
exe, afli, work, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
png640, testsrc = f"{work}/png640.flc", f"{work}/testsrc2.flc"
ours, theirs = f"{work}/ours", f"{work}/theirs"
every = len(os.sched_getaffinity(0))
two = ["taskset", "-c", "0,1"]

def png(movie):
    return ([exe, movie, ours], ["ffmpeg", "-v", "error", "-i", movie, theirs + "/frame-%04d.png"])

def gif(movie):
    return ([exe, "--gif", "-y", "-o", ours + ".gif", movie],
            ["ffmpeg", "-v", "error", "-y", "-i", movie, "-f", "gif", theirs + ".gif"])

rows = []
if os.path.exists(afli):
    rows += [("PNG frames of a.fli (385 of 320 x 200)", png(afli), every),
             ("PNG frames of a.fli", png(afli), 2)]
rows += [("PNG frames of png640.flc (201 of 640 x 480)", png(png640), every),
         ("PNG frames of png640.flc", png(png640), 2),
         ("GIF of testsrc2.flc (3200 of 640 x 480)", gif(testsrc), every),
         ("GIF of testsrc2.flc", gif(testsrc), 2)]

def run(command, processors):
    # Each starts from an empty folder, made or removed before the clock starts.
    shutil.rmtree(ours, ignore_errors=True)
    shutil.rmtree(theirs, ignore_errors=True)
    os.mkdir(theirs)
    start = time.perf_counter()
    subprocess.run((two if processors == 2 else []) + command, check=True)
    return time.perf_counter() - start

print(f"{'what':46} {'processors':>10} {'zarvin-export':>14} {'ffmpeg':>9} {'ratio':>7}  pairs")
for what, (mine, other), processors in rows:
    run(mine, processors), run(other, processors)
    times = [(run(mine, processors), run(other, processors)) for _ in range(pairs)]
    ratios = sorted(f / z for z, f in times)
    z, f = (statistics.median(t) for t in zip(*times))
    print(f"{what:46} {processors:>10} {z * 1000:>11.0f} ms {f * 1000:>6.0f} ms "
          f"{statistics.median(ratios):>6.2f}x  {ratios[0]:.2f} to {ratios[-1]:.2f} ({pairs})",
          flush=True)
PY
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

for part in $parts; do
  "compare_$part"
done
