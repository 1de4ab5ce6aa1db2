#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `cmake --install` puts on a system, read by the desktop's own tools: the
# AppStream metainfo passes `appstreamcli validate --no-net`, the desktop entry passes
# desktop-file-validate, the icon is there at every size of the theme (as `file` reads
# the PNG headers), and the licence is installed.
#   install_test.sh BUILD_DIR ICON_SIZES...
# Exits 77 (skipped) when appstreamcli or desktop-file-validate is missing.
set -euo pipefail
build=$1
shift
for tool in appstreamcli desktop-file-validate file; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: needs $tool (Debian: appstream desktop-file-utils file; scripts/install-deps)"
    exit 77
  }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage.log" 2>&1 ||
  fail "cmake --install: $(cat "$stage.log")"
rm -f "$stage.log"
share="$stage/usr/share"

metainfo=("$share"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no metainfo under share/metainfo"
[ ${#metainfo[@]} -eq 1 ] || fail "more than one metainfo file: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli rejects ${metainfo[0]}"
# The release is the project's version, and the entry names the installed desktop file.
version=$(sed -n 's/.*CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "${metainfo[0]}" ||
  fail "the metainfo's release is not the project's version $version"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo[0]}")
[ -f "$share/applications/$launchable" ] || fail "the metainfo launches $launchable, which is not installed"

desktop-file-validate "$share/applications/zarvin.desktop" || fail "desktop-file-validate rejects the entry"

for size in "$@"; do
  icon="$share/icons/hicolor/${size}x${size}/apps/zarvin.png"
  [ -f "$icon" ] || fail "no icon at $size pixels"
  file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
    fail "$icon is $(file -b "$icon")"
done

grep -Eq "^Copyright \(c\) [0-9]{4}(-[0-9]{4})? the Zarvin authors$" "$share"/doc/*/LICENSE || fail "no LICENSE installed"
grep -q "MIT License" "$share"/doc/*/LICENSE || fail "the installed LICENSE is not the MIT licence"
echo "installed metainfo, desktop entry, ${#} icons and the licence check out"
