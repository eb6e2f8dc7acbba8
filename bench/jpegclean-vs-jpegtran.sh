#!/usr/bin/env bash
# The JPEG cleaner against jpegtran on one folder: 100 JPEGs of 12 megapixels (4000 x 3000) rewritten
# losslessly with optimised Huffman tables, one file after the other on one core, run alternately:
#   ours                                              tool                                 goal
#   tvqimg batch: jpeg-clean IN OUT --optimize        jpegtran -optimize -outfile OUT IN   at most 1.2x
#   --copy 2 for every file, in one process           -copy all, a process per file        its time
#   bench/jpegclean-vs-jpegtran.sh [release-tree] [runs]
# Medians of the wall-clock milliseconds of the whole runs; both outputs are compared byte for byte.
set -euo pipefail

tree=${1:-build/release}
runs=${2:-3}
# JPEGS=N makes fewer files, for a quick look at the script itself.
count=${JPEGS:-100}
tool="$tree/bin/tvqimg"
[ -x "$tool" ] || { echo "no $tool: build the release tree first (make release)" >&2; exit 2; }
command -v jpegtran >/dev/null || { echo "jpegtran not found: scripts/install-deps.sh installs libjpeg-turbo-progs" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

mkdir -p "$work/in"
convert -size 4000x3000 plasma:fractal -blur 0x1 -quality 92 "$work/in/p000.jpg"
for i in $(seq -w 1 $((count - 1))); do
    n=$((10#$i))
    convert "$work/in/p000.jpg" -roll "+${n}+$((n * 3))" -quality 92 "$work/in/p$i.jpg"
done
: >"$work/list"
for f in "$work"/in/*.jpg; do
    printf 'jpeg-clean\t%s\t%s\t--optimize\t--copy\t2\n' "$f" "$work/ours/$(basename "$f")" >>"$work/list"
done
clean_all_with_jpegtran() {
    for f in "$work"/in/*.jpg; do jpegtran -optimize -copy all -outfile "$work/tool/$(basename "$f")" "$f"; done
}

for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/ours.ms "$work"/tool.ms
    rm -rf "$work/ours" "$work/tool" "$work/batch"
    mkdir -p "$work/ours" "$work/tool" "$work/batch"
    timed ours taskset -c 2 "$tool" batch "$work/list" "$work/batch"
    timed tool taskset -c 2 bash -c "$(declare -f clean_all_with_jpegtran); work='$work'; clean_all_with_jpegtran"
done
for f in "$work"/in/*.jpg; do
    cmp -s "$work/ours/$(basename "$f")" "$work/tool/$(basename "$f")" || { echo "$(basename "$f") differs" >&2; exit 1; }
done
ours=$(median <"$work/ours.ms")
theirs=$(median <"$work/tool.ms")
echo "$count JPEGs 4000x3000 cleaned with optimised coding, one core, medians of $runs runs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "  %-44s %6d ms %6d ms   %.2fx its time (goal at most 1.2x)\n", "tvqimg jpeg-clean / jpegtran", a, b, a / b }'
awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= 1.2 * b) }'
