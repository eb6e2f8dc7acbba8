#!/usr/bin/env bash
# The viewer's paint of a 24-megapixel photograph fitted into a 1920 x 1080 window, against two marks
# in one run: a repaint from the zoomed copy at most 1.5 times a plain blit of the client area, and
# the first paint (which makes the copy) at most 2 times `vips resize` (libvips-tools) of the same
# picture to the same size from its own memory-mapped format; and the accelerated renderer's linear
# drawing of the photograph into the whole 1920 x 1080 area at most the time of `vips resize --kernel
# linear` of the same picture to that size.
#   bench/viewer-vs-vips.sh [release-tree] [runs]
set -euo pipefail

tree=${1:-build/release}
runs=${2:-9}
bench="$tree/bench/bench_viewer"
[ -x "$bench" ] || { echo "no $bench: build the release tree first (make release)" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips not found: scripts/install-deps.sh installs libvips-tools" >&2; exit 2; }
source "$(dirname "$0")/timing.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TVQ_DISPLAY=headless

"$bench" --write-picture "$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.v"
"$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=json \
    >"$work/ours.json"
median_of() { python3 -c "import json,sys; d=json.load(open(sys.argv[1]));
print(next(b['real_time'] for b in d['benchmarks'] if b['name']==sys.argv[2]+'_median'))" "$work/ours.json" "$1"; }
zoom=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1]));
print(next(b['zoom'] for b in d['benchmarks'] if b['name']=='BM_FirstPaint_median'))" "$work/ours.json")

# One round first to warm the caches, then the counted rounds.
for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/vips.ms
    timed vips vips resize "$work/in.v" "$work/out.v" "$zoom"
done
for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/linear.ms
    timed linear vips resize "$work/in.v" "$work/linear.v" 0.32 --vscale 0.27 --kernel linear
done

repaint=$(median_of BM_RepaintFromViewCache)
blit=$(median_of BM_PlainClientBlit)
first=$(median_of BM_FirstPaint)
vips=$(median <"$work/vips.ms")
renderer=$(median_of BM_RendererDrawImage)
linear=$(median <"$work/linear.ms")
echo "6000x4000 24-bit fitted into 1920x1080 (zoom $zoom), $(nproc) cores, medians of $runs runs"
printf '  %-40s %8.2f ms\n' "repaint from the zoomed copy" "$repaint" "plain blit of the client area" "$blit" \
    "first paint (makes the copy)" "$first" "vips resize .v to .v, same size" "$vips" \
    "renderer, linear into 1920x1080" "$renderer" "vips resize --kernel linear to 1920x1080" "$linear"
awk -v r="$repaint" -v b="$blit" -v f="$first" -v v="$vips" -v d="$renderer" -v l="$linear" 'BEGIN {
    printf "  repaint / blit       %.2f (at most 1.5: %s)\n", r / b, (r <= 1.5 * b) ? "met" : "not met";
    printf "  first paint / vips   %.2f (at most 2: %s)\n", f / v, (f <= 2 * v) ? "met" : "not met";
    printf "  renderer / linear    %.2f (at most 1: %s)\n", d / l, (d <= l) ? "met" : "not met" }'
