#!/usr/bin/env bash
# The thumbnail cache's read path beside `cat` of its two files, in one run: a cache of 1,000 files
# with raw 136 x 102 thumbnails, read as the browser reads a folder it has seen (the catalogue, then
# for every file a lookup and one seek and one read of its thumbnail, the permutation undone in the
# copy), against `cat TVQ.DBC TVQ.DBT`. Both read from the same folder (a memory file system where
# there is one). Each case runs ROUNDS times, interleaved; the medians are compared. The hits are
# timed inside bench_cache, as the program's start (about a tenth of a second of loading the
# libraries) is no part of them; `tvqimg cache`, start included, is shown beside.
#
# usage: bench/cache-vs-cat.sh [release-tree]   (default: build/release)
# Bar: at most 3x cat.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=${1:-$here/../build/release}
tool=$tree/bin/tvqimg
maker=$tree/bench/bench_cache
rounds=${ROUNDS:-11}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build the release tree, or pass its path)"; exit 2; }
[ -x "$maker" ] || { echo "no bench_cache at $maker (build the release tree with its benchmarks)"; exit 2; }

. "$here/side-by-side.sh"
make_work cache
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

"$maker" --make "$work/base" 1000 136 102
cache=$work/base/Orvanta/"Orvanta Vistrel Quelt 27"/Cache
# Every thumbnail reads, so the run below takes the whole road.
lines=$("$tool" cache "$work/base" | wc -l)
[ "$lines" -eq 1000 ] || { echo "the cache holds $lines records, not 1000"; exit 1; }

for ((i = 0; i < rounds; ++i)); do
  run cat cat "$cache/TVQ.DBC" "$cache/TVQ.DBT"
  times[hits]+="$("$maker" --hits "$work/base" 1000) "
  run tool "$tool" cache "$work/base"
done

echo "1,000 raw thumbnails of 136 x 102 ($(stat -c %s "$cache/TVQ.DBT") bytes in TVQ.DBT), $rounds rounds, in $base"
compare "1,000 hits vs cat" hits cat 3
compare "tvqimg cache vs cat" tool cat none
exit $status
