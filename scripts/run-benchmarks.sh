#!/usr/bin/env bash
# Runs every benchmark executable of a release tree and prints its results.
set -euo pipefail
tree=${1:-build/release}
shopt -s nullglob
status=0
for b in "$tree"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
exit $status
