#!/usr/bin/env bash
# Runs one libFuzzer entry point of `make fuzz` on a working copy of its seed corpus, with a time
# budget per input so that inputs that hang or grow without bound count as findings.
# usage: scripts/run-fuzzer.sh NAME [libFuzzer options...]   (e.g. gif -max_total_time=600)
set -eu
name=${1:?usage: run-fuzzer.sh NAME [libFuzzer options...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/fuzz/fuzz/fuzz_$name
[ -x "$binary" ] || { echo "no $binary: run make fuzz first" >&2; exit 1; }
work=$root/build/fuzz/corpus/$name
mkdir -p "$work"
exec "$binary" -timeout=10 "$@" "$work" "$root/fuzz/corpus/$name"
