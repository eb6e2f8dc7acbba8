#!/usr/bin/env bash
# The effect methods on a 6000 x 4000 24-bit picture on all cores against libvips (libvips-tools) and
# ImageMagick on the same picture, each pair run alternately in one go:
#   ours                               tool                                  goal (ours / tool)
#   Blur 20                            vips gaussblur sigma 10                at most 0.5
#   BoxBlur 10, 3 passes               vips gaussblur sigma 10                at most 0.5
#   ApplyKernelFilter 6                vips conv with the same mask           below 1.0
#   UnsharpMask 1, 0.5, 3              vips sharpen                           at most 0.8
#   Sepia (old look)                   convert -sepia-tone 80%                at most 0.5
#   VividColors 24                     convert -modulate 100,124              at most 0.5
#   OptimizeColors                     convert -normalize                     at most 0.5
#   quick resize to 1920 x 1080        vips resize --kernel lanczos3          at most 1.0
#   tonal curve on all colours         vips maplut of the same table          at most 1.0
#   the adjustment panel's preview     convert -brightness-contrast, -gamma   at most 1.0
#   (brightness, contrast, gamma and   and -clut of the same curve
#   the tonal curve)
#   bench/effects-vs-vips.sh [release-tree] [runs]
# Medians of the wall-clock milliseconds of the whole commands: ours reads a PPM file, runs the effect
# and writes a PPM file; vips works from and to its memory-mapped format (.v), ImageMagick from and to
# its pixel cache (.mpc), their fastest roads.
set -euo pipefail

tree=${1:-build/release}
runs=${2:-9}
bench="$tree/bench/bench_effects"
[ -x "$bench" ] || { echo "no $bench: build the release tree first (make release)" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips not found: scripts/install-deps.sh installs libvips-tools" >&2; exit 2; }
command -v convert >/dev/null || { echo "convert not found: scripts/install-deps.sh installs imagemagick" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write-picture "$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.v"
convert "$work/in.ppm" "$work/in.mpc"
printf '3 3 1 128\n-1 -1 -1\n-1 8 -1\n-1 -1 -1\n' >"$work/edges.mat"
"$bench" --write-curve-lut "$work/curve.pgm"
"$bench" --write-curve-lut "$work/curve.ppm"
vips copy "$work/curve.pgm" "$work/curve.v"
convert "$work/curve.ppm" "$work/curve.png"

. "$(dirname "$0")/timing.sh"

echo "6000x4000 24-bit, $(nproc) cores, medians of $runs runs: ours (PPM to PPM), the tool, ours / tool"
compare "Blur 20 / vips gaussblur 10" "<= 0.5" blur20 vips gaussblur "$work/in.v" "$work/tool.v" 10
compare "BoxBlur 10 x 3 / vips gaussblur 10" "<= 0.5" boxblur10x3 vips gaussblur "$work/in.v" "$work/tool.v" 10
compare "ApplyKernelFilter 6 / vips conv" "< 1.0" kernel6 vips conv "$work/in.v" "$work/tool.v" "$work/edges.mat"
compare "UnsharpMask 1 0.5 3 / vips sharpen" "<= 0.8" unsharp vips sharpen "$work/in.v" "$work/tool.v"
compare "Sepia / convert -sepia-tone 80%" "<= 0.5" sepia convert "$work/in.mpc" -sepia-tone 80% "$work/tool.mpc"
compare "VividColors 24 / convert -modulate 100,124" "<= 0.5" vivid24 convert "$work/in.mpc" -modulate 100,124 "$work/tool.mpc"
compare "OptimizeColors / convert -normalize" "<= 0.5" optimizecolors convert "$work/in.mpc" -normalize "$work/tool.mpc"
compare "quick resize 1920x1080 / vips resize lanczos3" "<= 1.0" quickresize1080 vips resize "$work/in.v" "$work/tool.v" 0.27 --kernel lanczos3
compare "tonal curve / vips maplut" "<= 1.0" curve vips maplut "$work/in.v" "$work/tool.v" "$work/curve.v"
compare "panel preview / convert -brightness-contrast -gamma -clut" "<= 1.0" adjustpreview convert "$work/in.mpc" -brightness-contrast 8x10 -gamma 1.2 "$work/curve.png" -clut "$work/tool.mpc"
