#!/usr/bin/env bash
# The racing test for longer: 16 processes save and delete overlapping
# barcodes of one item class against both stores (a throwaway PostgreSQL
# server unless TOLVANE_PG names one), then the test checks that no barcode
# is held twice and that every lost race was refused by name.
#
#   scripts/race.sh [SECONDS] [BUILD_DIR]     (default: 60 seconds, ./build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build_dir="${2:-$here/build}"
tests="$build_dir/tests/services_tests"
if [ ! -x "$tests" ]; then
  echo "race.sh: $tests is not built; run scripts/setup.sh first" >&2
  exit 2
fi
server=()
if [ -z "${TOLVANE_PG:-}" ]; then server=(bash "$here/scripts/pg_server.sh" run --); fi
TOLVANE_RACE_SECONDS="$seconds" "${server[@]}" "$tests" --gtest_filter='*RacingTest*'
