#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs the whole test suite, the
# store tests against both stores: a throwaway PostgreSQL server is started
# for the run (scripts/pg_server.sh) unless TOLVANE_PG already names one.
#
#   scripts/test.sh [--sanitize] [setup.sh options...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build"
for arg in "$@"; do
  if [ "$arg" = --sanitize ]; then build_dir="$here/build-asan"; fi
done
bash "$here/scripts/setup.sh" --build-dir "$build_dir" "$@"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The tests choose their languages through LC_ALL; a LANGUAGE list of the
# shell would come first.
unset LANGUAGE
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp}"
server=()
if [ -z "${TOLVANE_PG:-}" ]; then server=(bash "$here/scripts/pg_server.sh" run --); fi
"${server[@]}" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
