#!/usr/bin/env bash
# What an index of six-character grams would cost and give, beside the
# trigram index the store keeps. Substring searches for long fragments walk
# the posting lists of all their trigrams, and a digit trigram is in about
# one row of a hundred, so they grow with the store; an index of longer
# grams would answer such a fragment almost by key. This trial builds one on
# a copy of a benchmark store and prints:
#
#   - the file growth, per 1,000,000 barcodes, of the trigram index and of
#     the six-gram index, each built alone the same way;
#   - the time to build each (the work every save and delete would add);
#   - the time each takes to find the rows of a six-character fragment.
#
#   bench/longer_gram_trial.sh [SIZE]        (default 1000000)
#
# Needs the sqlite3 program and the cached store of SIZE barcodes (bench/run.sh
# builds it: bench/run.sh --cases size --sizes SIZE). Nothing of the product
# changes; the copy is removed at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${TOLVANE_BENCH_CACHE:-$here/bench-cache}"
size="${1:-1000000}"
command -v sqlite3 >/dev/null || { echo "longer_gram_trial.sh: needs the sqlite3 program" >&2; exit 2; }
shopt -s nullglob
stores=("$cache"/store-"$size"-v*.db)
store="$(printf '%s\n' "${stores[@]}" | sort -V | tail -n 1)"
if [ -z "$store" ]; then
  echo "longer_gram_trial.sh: no cached store of $size barcodes in $cache;" \
       "run bench/run.sh --cases size --sizes $size first" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-gram-trial-XXXXXX")"
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }
pages() { sqlite3 "$1" "PRAGMA page_count"; }
page_size="$(sqlite3 "$store" "PRAGMA page_size")"

# Each index on a copy of its own, keeping no text of its own (as the
# store's keeps none), so that the growth is the index's alone.
build() {  # build NAME CREATE INSERT
  local db="$work/$1.db"
  cp "$store" "$db"
  local before after start end
  before="$(pages "$db")"
  start="$(now_ms)"
  sqlite3 "$db" "$2; $3; INSERT INTO trial(trial) VALUES('optimize');"
  end="$(now_ms)"
  after="$(pages "$db")"
  echo "$1 $(( (after - before) * page_size )) $(( end - start ))"
}

# The benchmark stores hold 13-digit codes, each with eight six-grams.
grams="substr(FBarCode, 1, 6)"
for i in 2 3 4 5 6 7 8; do grams="$grams || ' ' || substr(FBarCode, $i, 6)"; done

results="$(
  build trigram \
    "CREATE VIRTUAL TABLE trial USING fts5(FBarCode, content='t_BarCode', content_rowid='FID', detail=none, tokenize='trigram')" \
    "INSERT INTO trial(rowid, FBarCode) SELECT FID, FBarCode FROM t_BarCode"
  build sixgram \
    "CREATE VIRTUAL TABLE trial USING fts5(grams, content='', detail=none, tokenize='unicode61')" \
    "INSERT INTO trial(rowid, grams) SELECT FID, $grams FROM t_BarCode WHERE length(FBarCode) = 13"
)"

# Fragments from the middle of stored barcodes, as the substring benchmark
# takes them (digits only, so they stand in the statements as written: an
# index takes a like or match only with a constant pattern). Each is looked
# up 20 times in each index; the run of as many empty statements is taken
# off, so that the figure is the lookups' own.
sqlite3 "$store" "SELECT substr(FBarCode, 5, 6) FROM t_BarCode
                  WHERE FID % (max(1, $size / 50)) = 7 AND substr(FBarCode, 5, 6) GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'" \
  >"$work/fragments"
count="$(wc -l <"$work/fragments")"
[ "$count" -gt 0 ] || { echo "longer_gram_trial.sh: no fragments found" >&2; exit 1; }
statements() {  # statements TEMPLATE (X stands for the fragment)
  local x
  for _ in $(seq 20); do
    while read -r x; do echo "${1//X/$x}"; done <"$work/fragments"
  done
}
run_ms() {  # run_ms DB FILE
  local start end
  start="$(now_ms)"
  sqlite3 "$1" <"$2" >"$2.out"
  end="$(now_ms)"
  echo $(( end - start ))
}
statements "SELECT 0;" >"$work/empty.sql"
lookup() {  # lookup NAME TEMPLATE
  local db="$work/$1.db" ms empty hits
  statements "$2" >"$work/$1.sql"
  ms="$(run_ms "$db" "$work/$1.sql")"
  empty="$(run_ms "$db" "$work/empty.sql")"
  hits="$(awk '{ s += $1 } END { print s }' "$work/$1.sql.out")"
  echo "$1 $(( (ms - empty) * 1000 / (count * 20) )) $hits"
}
lookups="$(
  lookup trigram "SELECT count(*) FROM trial WHERE trial.FBarCode LIKE '%X%';"
  lookup sixgram "SELECT count(*) FROM trial WHERE trial MATCH '\"X\"';"
)"

awk -v size="$size" -v lookups_each="$(( count * 20 ))" -v results="$results" -v lookups="$lookups" 'BEGIN {
  split(results, r, "\n"); split(lookups, l, "\n")
  for (i in r) { split(r[i], f, " "); bytes[f[1]] = f[2]; build[f[1]] = f[3] }
  for (i in l) { split(l[i], f, " "); us[f[1]] = f[2]; hits[f[1]] = f[3] }
  printf "%-8s %16s %12s %22s\n", "index", "MB per 1M codes", "build (s)", "6-char fragment (us)"
  for (n = 1; n <= 2; ++n) {
    name = n == 1 ? "trigram" : "sixgram"
    # bytes per barcode is MB per 1,000,000 of them
    printf "%-8s %16.1f %12.2f %15d (%.1f hits)\n", name, bytes[name] / size,
           build[name] / 1000, us[name], hits[name] / lookups_each
  }
}'
