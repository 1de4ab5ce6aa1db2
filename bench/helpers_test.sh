#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each benchmark helper once, briefly, in every mode: the long-movie builder's
# movies at its default picture size, each then read back by the loader.
#   helpers_test.sh MAKE_LONG_MOVIE LOAD_MOVIE
set -euo pipefail
make_movie="$1"
load_movie="$2"
source "$(dirname "$0")/../tests/support/shell_lib.sh"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# loads FILE RECORDS: the loader reads FILE whole and decodes it once, RECORDS records
loads() {
  local out
  out="$("$load_movie" --decode 1 "$1")" || fail "zarvin-load-movie $1"
  grep -q "^records: $2," <<<"$out" || fail "$1: not $2 records: $out"
}

"$make_movie" flc "$dir/scene.flc" 40 >/dev/null || fail "flc"
loads "$dir/scene.flc" 41
"$make_movie" flc-short "$dir/short.flc" 12 64 64 >/dev/null || fail "flc-short"
loads "$dir/short.flc" 13
"$make_movie" loop "$dir/short.flc" "$dir/loop.flc" 30 >/dev/null || fail "loop"
loads "$dir/loop.flc" 25  # record 0, the 12 records after it twice
# Three pictures of 64 x 48 as pal8 rawvideo: indices, then 256 entries of 4 bytes.
head -c $((3 * (64 * 48 + 1024))) /dev/urandom >"$dir/pictures.pal8"
"$make_movie" pal8 "$dir/pictures.pal8" "$dir/pal8.flc" 64 48 >/dev/null || fail "pal8"
loads "$dir/pal8.flc" 4
"$load_movie" "$dir/pal8.flc" >/dev/null || fail "zarvin-load-movie without --decode"

# Wrong use is refused with the usage.
if "$make_movie" flc "$dir/tiny.flc" 4 8 8 2>/dev/null; then fail "a picture of 8 x 8 made"; fi
if "$load_movie" "$dir/missing.flc" 2>/dev/null; then fail "a missing file loaded"; fi
echo "bench helpers: every mode ran"
