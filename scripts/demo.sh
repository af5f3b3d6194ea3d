#!/usr/bin/env bash
# A short scripted demo of the `tolvane` program on a demo store: item 1007
# (Hex Nut M6) gets two barcodes typed into its window, one of them already
# owned by another item, which the window refuses; the other is saved, looked
# up and shown again when the window is reloaded.
#
#   scripts/demo.sh [BUILD_DIR]     (default: build, as scripts/setup.sh makes it)
#
# The demo store is $XDG_DATA_HOME/tolvane/demo.db (~/.local/share/...),
# created with `tolvane init --demo` when it is missing; TOLVANE_DEMO_STORE
# names another file. The texts are English; TOLVANE_DEMO_LANG=chs or cht
# shows them in Chinese.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build}"
case "$build" in
  /*) ;;
  *) build="$here/$build" ;;
esac
bin="$build/src/app/tolvane"
if [ ! -x "$bin" ]; then
  echo "demo: there is no tolvane program in $build; build it first with scripts/setup.sh" >&2
  exit 1
fi

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
store="${TOLVANE_DEMO_STORE:-$data_home/tolvane/demo.db}"
lang="${TOLVANE_DEMO_LANG:-en}"
tolvane() { "$bin" --store "$store" --lang "$lang" --user zhang "$@"; }
if [ -t 1 ]; then
  say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
else
  say() { printf '\n== %s\n' "$*"; }
fi

if [ ! -e "$store" ]; then
  say "Creating the demo store $store"
  tolvane init --demo
else
  say "The demo store is $store"
fi

say "Item 1007 of item class 4 starts without barcodes"
tolvane delete 4 1007

script='# The window of item 1007 opens with only the entry row (row 2, marked *).
click 2 3
type 6901234567999
key Tab
type bulk pack of 100
# Row 3 is the new entry row. This barcode belongs to item 01.001 already:
click 3 3
type 6901234567892
key Enter
answer OK
# The refused barcode was erased; close the editor and delete the empty row.
key Escape
press cmdDelete
# The first OK after a refused barcode is used up; the second one saves.
press cmdOK
press cmdOK'

say "The script of user actions"
printf '%s\n' "$script"

say "tolvane edit 4 1007 --script -   (one JSON line for each thing the window showed)"
printf '%s\n' "$script" | tolvane edit 4 1007 --script -

say "Who owns the two barcodes now"
tolvane lookup 4 6901234567999
tolvane lookup 4 6901234567892

say "The window reloaded from the store, closed with Cancel"
printf 'press cmdCancel\n' | tolvane edit 4 1007 --script -

# Last, the real window of item 1007. With a display a person uses it and
# closes it; without one it opens on a virtual display, a screenshot of it is
# saved, and it closes by itself.
shot="${TOLVANE_DEMO_SCREENSHOT:-$data_home/tolvane/demo-window.png}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -t 0 ] && [ -z "${CI:-}" ]; then
  say "The window of item 1007: use it, then close it to end the demo"
  tolvane edit 4 1007
else
  say "No display here: the window of item 1007 opens on a virtual display"
  mkdir -p "$(dirname "$shot")"
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
  fi
  if command -v xvfb-run >/dev/null 2>&1; then
    TOLVANE_SCREENSHOT="$shot" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$bin" --store "$store" --lang "$lang" --user zhang edit 4 1007
  else
    TOLVANE_SCREENSHOT="$shot" tolvane edit 4 1007
  fi
  echo "A screenshot of the window: $shot"
fi
