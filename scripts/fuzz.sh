#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (setup.sh
# --fuzz: the packages and a build in ./build-fuzz) and runs each for a
# given time.
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--no-build] [TARGET...]
#
# TARGET is filter, order, change_set, csv, script or catalogue (default:
# all of them), each run for SECONDS (default 60), N at a time (default 1:
# one after another; each target uses one core). A
# target grows a working corpus in build-fuzz/corpus/TARGET from its seeds
# in fuzz/corpus/TARGET, which it never writes. A crash or a failed oracle
# stops that target: the input is saved as build-fuzz/artifacts/TARGET-*,
# the other targets still run, and the script exits 1 naming what failed.
# Replay a saved input with build-fuzz/fuzz/TARGET_fuzzer FILE; make it a
# regular test case before fixing it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=60
build=yes
jobs=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) build=no; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then echo "fuzz.sh: --jobs wants a count, not $jobs" >&2; exit 2; fi
if [ ${#targets[@]} -eq 0 ]; then targets=(filter order change_set csv script catalogue); fi

build_dir="$here/build-fuzz"
if [ "$build" = yes ]; then bash "$here/scripts/setup.sh" --fuzz --build-dir "$build_dir"; fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build_dir/artifacts"
for target in "${targets[@]}"; do
  if [ ! -x "$build_dir/fuzz/${target}_fuzzer" ] || [ ! -d "$here/fuzz/corpus/$target" ]; then
    echo "fuzz.sh: no fuzz target $target" >&2
    exit 2
  fi
done

# fuzz TARGET: one target's run, its output in build-fuzz/TARGET.log.
fuzz() {
  local target="$1"
  local corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  local options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
                 -artifact_prefix="$build_dir/artifacts/$target-")
  if [ -f "$here/fuzz/$target.dict" ]; then options+=(-dict="$here/fuzz/$target.dict"); fi
  "$build_dir/fuzz/${target}_fuzzer" "${options[@]}" "$corpus" "$here/fuzz/corpus/$target" \
    >"$build_dir/$target.log" 2>&1
}

failed=()
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    echo "== fuzzing $target for ${seconds}s =="
    fuzz "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target="${batch[$i]}"
    if ! wait "${pids[$i]}"; then
      tail -n 40 "$build_dir/$target.log" >&2
      failed+=("$target")
      continue
    fi
    echo "-- $target:"
    grep -E "^stat::number_of_executed_units|^Done" "$build_dir/$target.log" || true
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $build_dir/artifacts, logs in $build_dir)" >&2
  exit 1
fi
echo "fuzz.sh: every target ran clean"
