#!/usr/bin/env bash
# Makes the screenshots of the two windows (the maintenance window and the
# search dialog) as a clerk sees them, under a virtual X display, into
# docs/screenshots/frmBarCode.<lang>.png and frmFind.<lang>.png, and two
# labels of the demo store as `tolvane label` renders them
# (label.ean13.png, label.code128.png). Run it again after a change to the
# windows, the labels, their texts or the front end, so that the pictures
# stay current.
#
#   scripts/screenshots.sh [--build-dir DIR] [--out DIR] [--lang "chs en"]
#
# Needs a build with the Qt front end (scripts/setup.sh makes one in ./build)
# and xvfb-run (Debian's xvfb); with DISPLAY set it uses that display instead.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build"
out="$here/docs/screenshots"
langs="chs en"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --lang) langs="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "screenshots.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  echo "screenshots.sh: no build in $build_dir; run scripts/setup.sh first" >&2
  exit 1
fi
cmake --build "$build_dir" --target tolvane_qt_screenshots tolvane_app tolvane_resources \
  tolvane_help_pages
program="$build_dir/tools/tolvane_qt_screenshots"
if [ ! -x "$program" ]; then
  echo "screenshots.sh: $program was not built (is Qt 6 installed?)" >&2
  exit 1
fi

export TOLVANE_RESOURCE_DIR="$build_dir/share/tolvane"
# The windows are shown on a real X display, not Qt's offscreen platform.
unset QT_QPA_PLATFORM
mkdir -p "$out"
for lang in $langs; do
  if [ -n "${DISPLAY:-}" ]; then
    "$program" --lang "$lang" --out "$out"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --lang "$lang" --out "$out"
  fi
done

# Two labels of the demo store, as the user who sees everything prints them.
tolvane="$build_dir/src/app/tolvane"
store_dir="$(mktemp -d)"
trap 'rm -rf "$store_dir"' EXIT
"$tolvane" --store "$store_dir/demo.db" init --demo >/dev/null
"$tolvane" --store "$store_dir/demo.db" --user zhang --lang chs \
  label 4 1001 --barcode 6901234567892 --out "$out/label.ean13.png"
"$tolvane" --store "$store_dir/demo.db" --user zhang --lang chs \
  label 4 1004 --barcode WH-02-0001 --out "$out/label.code128.png"
