#!/usr/bin/env bash
# The batch job against ImageMagick on one folder: 200 JPEGs of 1600 x 1200 resized to 50 % and
# written as JPEG quality 85, each side on every core, run alternately:
#   ours                                                   tool                                   goal
#   tvqimg batch --out OUT --cmd 1=0,0,0,0,50,50 *.jpg     mogrify -path OUT -resize 50%          ours at least
#   (format 5, JPG, at the default quality 85)                     -quality 85 *.jpg              2x as fast
#   bench/batch-vs-mogrify.sh [release-tree] [runs]
# Medians of the wall-clock milliseconds of the whole commands; ImageMagick uses all its threads
# (its default, MAGICK_THREAD_LIMIT unset).
set -euo pipefail

tree=${1:-build/release}
runs=${2:-5}
tool="$tree/bin/tvqimg"
[ -x "$tool" ] || { echo "no $tool: build the release tree first (make release)" >&2; exit 2; }
command -v mogrify >/dev/null || { echo "mogrify not found: scripts/install-deps.sh installs imagemagick" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

mkdir -p "$work/in"
convert -size 1600x1200 plasma:fractal -blur 0x1 -quality 92 "$work/in/p000.jpg"
for i in $(seq -w 1 199); do
    # Each file its own picture, so that no cache serves the next one.
    n=$((10#$i))
    convert "$work/in/p000.jpg" -roll "+${n}+$((n * 3))" -quality 92 "$work/in/p$i.jpg"
done
unset MAGICK_THREAD_LIMIT

for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/ours.ms "$work"/tool.ms
    rm -rf "$work/ours" "$work/tool"
    mkdir -p "$work/tool"
    timed ours "$tool" batch --out "$work/ours" --format 5 --cmd 1=0,0,0,0,50,50 "$work"/in/*.jpg
    timed tool mogrify -path "$work/tool" -resize 50% -quality 85 "$work"/in/*.jpg
done
[ "$(ls "$work/ours" | wc -l)" -eq 200 ] || { echo "tvqimg wrote $(ls "$work/ours" | wc -l) of 200 files" >&2; exit 1; }
[ "$(identify -format '%wx%h' "$work/ours/p100.jpg")" = 800x600 ] || { echo "wrong output size" >&2; exit 1; }
ours=$(median <"$work/ours.ms")
theirs=$(median <"$work/tool.ms")
echo "200 JPEGs 1600x1200 -> 50 % JPEG 85, $(nproc) cores, medians of $runs runs"
awk -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "  %-44s %6d ms %6d ms   %.2fx as fast (goal at least 2x)\n", "tvqimg batch / mogrify", a, b, b / a }'
awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(b >= 2 * a) }'
