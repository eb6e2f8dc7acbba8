#!/usr/bin/env bash
# The program's two builds side by side on the same machine in one run: the Lanczos resize and the
# colour and depth conversions of bench_scale and bench_quantize from build/release (AVX2 code
# paths) and build/release-no-avx (no AVX), alternately, one thread, medians of the repetitions.
#   bench/avx2-vs-no-avx.sh [avx2-tree] [no-avx-tree] [repetitions]
set -euo pipefail

avx2=${1:-build/release}
plain=${2:-build/release-no-avx}
runs=${3:-5}
for tree in "$avx2" "$plain"; do
  for b in bench_scale bench_quantize; do
    [ -x "$tree/bench/$b" ] || { echo "no $tree/bench/$b: build both trees first (make release)" >&2; exit 2; }
  done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scale_filter='Resize/9-[^/]*/1920x1280/1-thread|Adjust/(Brightness|Contrast|Gamma|RGB|Saturation|Hue)/1-thread'
quantize_filter='Convert/'

for ((i = 0; i < runs; ++i)); do
  for side in avx2 plain; do
    tree=$avx2
    [ "$side" = plain ] && tree=$plain
    "$tree/bench/bench_scale" --benchmark_filter="$scale_filter" --benchmark_format=csv \
        >>"$work/$side.csv" 2>/dev/null
    "$tree/bench/bench_quantize" --benchmark_filter="$quantize_filter" --benchmark_format=csv \
        >>"$work/$side.csv" 2>/dev/null
  done
done

python3 - "$work/avx2.csv" "$work/plain.csv" <<'PY'
import csv, statistics, sys

def medians(path):
    times = {}
    with open(path) as f:
        for row in csv.reader(f):
            if len(row) < 4 or row[0] == "name":
                continue
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row[4]]
            name = row[0].replace("/min_time:0.300", "").replace("/real_time", "")
            times.setdefault(name, []).append(float(row[2]) * scale)
    return {name: statistics.median(values) for name, values in times.items()}

avx2, plain = medians(sys.argv[1]), medians(sys.argv[2])
print(f"{'benchmark':58} {'AVX2 ms':>9} {'no AVX ms':>10} {'speed-up':>9}")
for name in avx2:
    if name in plain:
        a, p = avx2[name], plain[name]
        print(f"{name:58} {a:9.2f} {p:10.2f} {p / a:8.2f}x")
PY
