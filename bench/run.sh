#!/usr/bin/env bash
# Runs every store benchmark on stores of 10,000, 100,000 and 1,000,000
# barcodes and prints the ratio table (with how each cost grows with the
# store). The stores are built once into the cache folder and reused.
#
#   bench/run.sh [--sizes "10000 100000 1000000"] [--cases "enter save ..."]
#                [--build-dir DIR] [--cache DIR] [--rounds N] [--out FILE]
#
# The build (RelWithDebInfo, no tests) goes to ./build-bench unless given;
# the cache to ./bench-cache (TOLVANE_BENCH_CACHE). The raw result lines go
# to --out (default: bench-results.txt in the build folder). Needs the
# sqlite3 program for the import baseline.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$here/build-bench"
cache="${TOLVANE_BENCH_CACHE:-$here/bench-cache}"
sizes="10000 100000 1000000"
cases="enter item_barcodes exact_search get_item_id save delete import_few import_spread browse_over browse browse_qt substring4 substring6 size"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --cases) cases="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --cache) cache="$2"; shift 2 ;;
    --rounds) export TOLVANE_BENCH_ROUNDS="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
out="${out:-$build_dir/bench-results.txt}"
export TOLVANE_BENCH_CACHE="$cache"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVANE_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
fi
targets=(store_bench tolvane_app)
if grep -q '^Qt6Widgets_DIR:PATH=/' "$build_dir/CMakeCache.txt"; then targets+=(store_bench_qt); fi
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
bench="$build_dir/bench/store_bench"
tolvane="$build_dir/src/app/tolvane"

: >"$out"
for c in $cases; do
  case "$c" in
    import_spread) case_sizes=400000 ;;   # 40,000 items, 400,000 stored
    import_few) case_sizes=100000 ;;
    *) case_sizes="$sizes" ;;
  esac
  for s in $case_sizes; do
    echo "== $c $s" >&2
    # Each case in a process of its own, so that its peak memory is its own.
    if [ "$c" = browse_qt ]; then
      [ -x "$bench"_qt ] || continue
      QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench"_qt "$c" "$s" | tee -a "$out" >&2
    else
      "$bench" "$c" "$s" --tolvane "$tolvane" | tee -a "$out" >&2
    fi
  done
done

echo
"$bench" table "$out"
