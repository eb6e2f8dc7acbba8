#!/usr/bin/env bash
# tvqimg effect, quickresize, curve, canvas and effecttile: an inversion's pixels, an unknown effect's depth change, the quick
# sizes of the resize drop-down, tonal curves and the exit status of wrong calls.
# usage: tvqimg-effects.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work effects
cd "$work" || exit 1

"$convert" -size 1000x1000 xc:'rgb(10,200,30)' PNG24:square.png
"$convert" -size 1001x501 xc:'rgb(10,200,30)' PNG24:wide.png
"$convert" -size 1000x400 xc:white PNG24:band.png
"$convert" -size 40x30 xc:'rgb(10,200,30)' -type Palette PNG8:palette.png

queue invert effect wide.png inverted.png 6 1
queue unknown effect palette.png unknown.png 102 3
queue crop quickresize square.png crop.png 150
queue half quickresize wide.png half.png 155
queue bars quickresize band.png bars.png 150
queue inch quickresize wide.png inch.png 187
queue cm quickresize wide.png cm.png 178
queue bad-item quickresize wide.png never.png 189
queue bad-call effect wide.png never.png 6
queue curve-r curve wide.png curve-r.png R 12,12 267,12
queue curve-id curve wide.png curve-id.png A 12,267 267,12
queue curve-bad curve wide.png never.png Q 12,12
queue curve-point curve wide.png never.png L 12
queue info-crop info crop.png
queue info-half info half.png
queue info-bars info bars.png
queue info-inch info inch.png
queue info-cm info cm.png
queue info-unknown info unknown.png
queue canvas-centre canvas wide.png centre.png 100 100 4
queue canvas-grown canvas palette.png grown.png 60 50 8
queue canvas-bad canvas wide.png never.png 0 10 4
queue tile-shadow effecttile wide.png shadow.png 48
queue tile-none effecttile palette.png none.png 0
queue tile-bad effecttile wide.png never.png 102
run_queued
queue info-centre info centre.png
queue info-grown info grown.png
queue info-shadow info shadow.png
queue info-none info none.png
run_queued

for name in invert unknown crop half bars inch cm curve-r curve-id canvas-centre canvas-grown tile-shadow tile-none; do
  succeeds "$name"
done
expect_status canvas-bad 2 "a canvas side of 0"
expect_status tile-bad 2 "an effect outside 0 to 101"
expect_status curve-bad 2 "a channel that is none of L, A, R, G, B"
expect_status curve-point 2 "a point without its y"
expect_status bad-item 2 "a quick size outside 150 to 188"
expect_status bad-call 2 "an effect without its strength"
pixel() { "$convert" "$1" -format "%[pixel:p{$2}]" info:; }
[ "$(pixel inverted.png 3,3)" = "srgb(245,55,225)" ] || fail "inversion: $(pixel inverted.png 3,3)"
size_is() { # name width height
  case "$(out_of "$1")" in *"width=$2 height=$3 bpp=24"*) ;; *) fail "$1: $(out_of "$1")" ;; esac
}
size_is info-crop 1000 558
size_is info-half 500 250
size_is info-bars 1000 558
size_is info-inch 768 960
size_is info-cm 377 566
size_is info-unknown 40 30
size_is info-centre 100 100
size_is info-grown 60 50
# The drop shadow's larger picture comes back to the thumbnail's size; a small picture keeps its own.
size_is info-shadow 177 88
size_is info-none 40 30
[ "$(pixel grown.png 0,0)" = "srgb(255,255,255)" ] || fail "canvas corner: $(pixel grown.png 0,0)"
[ "$(pixel grown.png 59,49)" = "srgb(10,200,30)" ] || fail "picture at the bottom right: $(pixel grown.png 59,49)"
[ "$(pixel bars.png 500,78)" = "srgb(0,0,0)" ] || fail "bar above: $(pixel bars.png 500,78)"
[ "$(pixel bars.png 500,79)" = "srgb(255,255,255)" ] || fail "picture: $(pixel bars.png 500,79)"
# Both ends at the top: every red level becomes 255, green and blue stay.
[ "$(pixel curve-r.png 3,3)" = "srgb(255,200,30)" ] || fail "red curve: $(pixel curve-r.png 3,3)"
[ "$(pixel curve-id.png 3,3)" = "srgb(10,200,30)" ] || fail "the diagonal changed the pixels: $(pixel curve-id.png 3,3)"
[ "$(pixel unknown.png 5,5)" = "srgb(10,200,30)" ] || fail "unknown effect changed the pixels: $(pixel unknown.png 5,5)"

[ "$failures" -eq 0 ] && echo "tvqimg effects: all checks passed"
exit $((failures > 0))
