#!/usr/bin/env bash
# Runs every case of pg_store_bench on a store of SIZE barcodes (default
# 1,000,000) and prints the result lines. Starts a throwaway PostgreSQL
# server for the run unless TOLVANE_PG names one (a named server keeps the
# generated database for later runs).
#
#   bench/pg_run.sh [SIZE] [BUILD_DIR]       (default build: ./build-bench)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size="${1:-1000000}"
build_dir="${2:-$here/build-bench}"
if [ -z "${TOLVANE_PG:-}" ]; then
  exec bash "$here/scripts/pg_server.sh" run -- bash "${BASH_SOURCE[0]}" "$size" "$build_dir"
fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVANE_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target pg_store_bench >/dev/null
bench="$build_dir/bench/pg_store_bench"
"$bench" build "$size"
for c in item_barcodes exact_search get_item_id repeat_option lock_query save_one delete \
         save30k substring4 substring6; do
  echo "== $c $size" >&2
  "$bench" "$c" "$size"
done
