#!/usr/bin/env bash
# Runs clang-tidy with the project's checks (.clang-tidy, src/qt/.clang-tidy)
# over the sources of src/ and tools/ and fails on any warning.
#
#   scripts/tidy.sh [--build-dir DIR] [--jobs N] [FILE...]
#
# FILE (a path or a regular expression on paths) limits the run to those
# sources, e.g. the ones a change touched. The compile commands come from the
# build in ./build (made by scripts/setup.sh when it is missing); clang-tidy
# is installed with `scripts/setup.sh --tidy`. A whole run takes a few
# minutes on 8 cores (about 14 minutes of processor time), too long for CI
# on 2 cores: run it before landing a change.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build"
jobs="$(nproc 2>/dev/null || echo 2)"
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "tidy.sh: unknown option $1" >&2; exit 2 ;;
    *)
      if [ -e "$1" ]; then files+=("$(realpath "$1")"); else files+=("$1"); fi
      shift ;;
  esac
done

if ! command -v run-clang-tidy >/dev/null || ! command -v clang-tidy >/dev/null; then
  bash "$here/scripts/setup.sh" --tidy --no-build
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
  bash "$here/scripts/setup.sh" --build-dir "$build_dir"
fi
if [ ${#files[@]} -eq 0 ]; then
  files=("^$here/(src|tools)/")
fi

# The compile commands are g++'s: clang does not know some of its warning
# options, which is no finding.
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet \
  -extra-arg=-Wno-unknown-warning-option "${files[@]}" >"$output" 2>&1 || status=$?
sed -i 's/\x1b\[[0-9;]*m//g' "$output"  # no colours in a log
findings="$(grep -E '(warning|error): ' "$output" | sort -u || true)"
if [ -n "$findings" ]; then
  cat "$output"
  echo
  echo "tidy.sh: findings: $(printf '%s\n' "$findings" | wc -l)"
  printf '%s\n' "$findings"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$output"
  echo "tidy.sh: clang-tidy failed ($status)" >&2
  exit "$status"
fi
echo "tidy.sh: no findings"
