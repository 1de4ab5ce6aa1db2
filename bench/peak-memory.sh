#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory (the largest resident set, from /usr/bin/time) of the player and of
# zarvin-export over crafted headers and every input of the fuzz corpus and
# regressions, one process per file and way of reading it:
#   bench/peak-memory.sh [BUILD_DIR]          BUILD_DIR defaults to build
# The player runs offscreen, "/PLAY FILE /CLOSE" (load and play from memory) and
# "/PLAYFILE FILE /CLOSE" (play from file), in --batch runs.
# zarvin-export writes --raw to /dev/null, --info, and PNG pictures into a temporary
# folder. A run still going after PEAK_TIMEOUT seconds (8 by
# default) is ended; its peak so far counts.
# Prints one line per run and the largest figure of each program; exits 1 when a run
# went above the limit of 256 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
player="$build/src/zarvin"
export_exe="$build/src/export/zarvin-export"
limit_kib=$((256 * 1024))
for exe in "$player" "$export_exe"; do
  [ -x "$exe" ] || { echo "peak-memory: $exe is missing; build it first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "peak-memory: /usr/bin/time is missing (package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- crafted files: a header and a few frames, written byte by byte
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# flc WIDTH HEIGHT FRAMES: an FLC header (first frame at 128)
flc() {
  le32 0; le16 $((0xAF12)); le16 "$3"; le16 "$1"; le16 "$2"; le16 8; le16 3; le32 0
  head -c 60 /dev/zero; le32 128; le32 0; head -c 40 /dev/zero
}
# frame CHUNKS: a frame of that many BLACK chunks (6 bytes each)
frame() {
  le32 $((16 + 6 * $1)); le16 $((0xF1FA)); le16 "$1"; head -c 8 /dev/zero
  for ((i = 0; i < $1; i++)); do le32 6; le16 13; done
}
mkdir -p "$work/crafted"
{ flc 30000 30000 1; frame 1; frame 0; } >"$work/crafted/30000x30000.flc"
{ flc 65535 65535 1; frame 1; frame 0; } >"$work/crafted/65535x65535.flc"
{ flc 4097 4096 1; frame 1; frame 0; } >"$work/crafted/4097x4096.flc"
# The largest pictures accepted: 4096 x 4096, and 65535 x 256 (16,776,960 pixels).
{ flc 4096 4096 2; frame 1; frame 100; frame 0; } >"$work/crafted/4096x4096.flc"
{ flc 65535 256 1; frame 1; frame 0; } >"$work/crafted/65535x256.flc"
# 4000 empty frames (the frame limit) of the largest picture, without a ring frame.
frame 0 >"$work/empty-frames"
for ((i = 0; i < 12; i++)); do  # 4096 empty frames by doubling
  cat "$work/empty-frames" "$work/empty-frames" >"$work/doubled" && mv "$work/doubled" "$work/empty-frames"
done
{ flc 4096 4096 4000; head -c $((16 * 4000)) "$work/empty-frames"; } >"$work/crafted/4096x4096-4000.flc"


worst_player=0
worst_export=0
over=0
# run LABEL FILE COMMAND...: the peak resident size of COMMAND in KiB
run() {
  local label="$1" file="$2"
  shift 2
  local kib
  /usr/bin/time -f '%M' -o "$work/rss" timeout -k 2 "${PEAK_TIMEOUT:-8}" "$@" >/dev/null 2>&1 || true
  kib=$(tail -1 "$work/rss")
  [[ "$kib" =~ ^[0-9]+$ ]] || kib=0
  printf '%-14s %8d KiB  %s\n' "$label" "$kib" "$file"
  if [ "$kib" -gt "$limit_kib" ]; then over=1; fi
  case "$label" in
    player*) [ "$kib" -gt "$worst_player" ] && worst_player=$kib ;;
    *) [ "$kib" -gt "$worst_export" ] && worst_export=$kib ;;
  esac
  return 0
}

files=("$work"/crafted/*.flc fuzz/corpus/fuzz_load_decode/* fuzz/regressions/fuzz_load_decode/*)
cd "$work"  # the player writes its settings file into the current directory
for file in "${files[@]}"; do
  case "$file" in /*) path="$file" ;; *) path="$OLDPWD/$file" ;; esac
  name="${path#"$OLDPWD"/}"
  run "player PLAY" "$name" env QT_QPA_PLATFORM=offscreen "$OLDPWD/$player" --batch \
    /DELAY 0 /PLAY "$path" /CLOSE
  run "player FILE" "$name" env QT_QPA_PLATFORM=offscreen "$OLDPWD/$player" --batch \
    /DELAY 0 /PLAYFILE "$path" /CLOSE
  run "export --raw" "$name" "$OLDPWD/$export_exe" --raw "$path"
  run "export --info" "$name" "$OLDPWD/$export_exe" --info "$path"
  run "export PNG" "$name" "$OLDPWD/$export_exe" "$path" "$work/png"
  rm -rf "$work/png"
done
printf 'largest: player %d KiB, zarvin-export %d KiB (limit %d KiB)\n' \
  "$worst_player" "$worst_export" "$limit_kib"
exit "$over"
