#!/usr/bin/env bash
# The PNG optimiser against optipng on 20 PNGs made here (photo-like plasma, flat screenshots and
# one animation, all written unfiltered at zlib level 0), each tool on its own copies:
#   ours                                   tool                  goal
#   tvqimg png-optimise (zopfli) *.png     optipng -o2 *.png     total size at most optipng's
#   tvqimg png-optimise --no-zopfli        optipng -o2           at most 1.03x its size in at most its time
#   bench/png-optimise-vs-optipng.sh [release-tree] [runs]
# Medians of the wall-clock milliseconds of the whole commands. optipng leaves animations as they
# are (it keeps only the default image), so the animation counts at its original size on its side.
set -euo pipefail

tree=${1:-build/release}
runs=${2:-3}
tool="$tree/bin/tvqimg"
[ -x "$tool" ] || { echo "no $tool: build the release tree first (make release)" >&2; exit 2; }
command -v optipng >/dev/null || { echo "optipng not found: scripts/install-deps.sh installs it" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/in"
plain="-depth 8 -define png:compression-level=0 -define png:compression-filter=0"
for i in $(seq -w 1 10); do
    convert -size 800x600 -seed "$((10#$i))" plasma:fractal -blur 0x1 $plain "$work/in/photo$i.png"
done
for i in $(seq -w 1 9); do
    convert -size 1024x768 xc:white -fill "rgb($((i * 20)),80,160)" -draw "rectangle 20,20 600,300" \
        -fill black -draw "rectangle 0,0 1024,24" -pointsize 18 -draw "text 40,400 'Window $i: settings'" \
        $plain "$work/in/screen$i.png"
done
convert -delay 10 -size 320x240 xc:red xc:orange xc:yellow xc:green -loop 0 "$work/anim.gif"
"$tool" animation --format png --delay 100 "$work/in/anim.png" "$work/anim.gif" >/dev/null
# The animated sources' PNG lands beside its output name; that is the animation.
mv "$work/in/anim.gif.png" "$work/in/anim.png" 2>/dev/null || true

size_of() { du -cb "$@" | tail -1 | cut -f1; }
for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/*.ms
    for side in zopfli zlib tool; do rm -rf "$work/$side"; cp -r "$work/in" "$work/$side"; done
    timed zopfli "$tool" png-optimise "$work"/zopfli/*.png
    timed zlib "$tool" png-optimise --no-zopfli "$work"/zlib/*.png
    timed tool optipng -quiet -o2 "$work"/tool/*.png
done
[ "$(ls "$work/in" | wc -l)" -eq 20 ] || { echo "the set holds $(ls "$work/in" | wc -l) files, not 20" >&2; exit 1; }
zopfli=$(size_of "$work"/zopfli/*.png)
zlib=$(size_of "$work"/zlib/*.png)
theirs=$(size_of "$work"/tool/*.png)
zlib_ms=$(median <"$work/zlib.ms")
zopfli_ms=$(median <"$work/zopfli.ms")
tool_ms=$(median <"$work/tool.ms")
echo "20 PNGs (10 photos 800x600, 9 screenshots 1024x768, 1 animation), medians of $runs runs"
awk -v a="$zopfli" -v b="$theirs" -v t="$zopfli_ms" 'BEGIN {
    printf "  %-40s %10d bytes vs %10d  %.3fx (goal at most 1x), %d ms\n", "png-optimise (zopfli) / optipng -o2", a, b, a / b, t }'
awk -v a="$zlib" -v b="$theirs" -v t="$zlib_ms" -v u="$tool_ms" 'BEGIN {
    printf "  %-40s %10d bytes vs %10d  %.3fx (goal at most 1.03x), %d ms vs %d ms\n", "png-optimise --no-zopfli / optipng -o2", a, b, a / b, t, u }'
awk -v a="$zopfli" -v b="$theirs" -v c="$zlib" -v t="$zlib_ms" -v u="$tool_ms" \
    'BEGIN { exit !(a <= b && c <= 1.03 * b && t <= u) }'
