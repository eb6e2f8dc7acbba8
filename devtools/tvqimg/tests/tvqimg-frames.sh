#!/usr/bin/env bash
# tvqimg frame-thumb: a frame's window takes the photo, a grey shape masks it onto white, a colour
# mask leaves it as it was, and wrong calls.
# usage: tvqimg-frames.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work frames
cd "$work" || exit 1

"$convert" -size 80x60 xc:'rgb(0,0,255)' PNG24:photo.png
# A green frame whose magenta middle is the window.
"$convert" -size 60x40 xc:'rgb(0,128,0)' -fill 'rgb(255,0,255)' -draw 'rectangle 10,10 49,29' PNG24:frame.png
# A grey mask: black on the left half, white on the right.
"$convert" -size 40x40 xc:black -fill white -draw 'rectangle 20,0 39,39' -colorspace Gray -type Grayscale \
  PNG8:shape.png
"$convert" -size 40x40 xc:'rgb(10,200,30)' PNG24:colour.png

queue frame frame-thumb photo.png frame.png Picture framed.png
queue shape frame-thumb photo.png shape.png 2 shaped.png
queue colour frame-thumb photo.png colour.png Shape unchanged.png
queue bad-category frame-thumb photo.png frame.png Posters never.png
queue bad-call frame-thumb photo.png frame.png
queue missing frame-thumb photo.png nothing.png 0 never.png
run_queued

succeeds frame
succeeds shape
expect_status colour 1 "a colour picture as a shape"
expect_status bad-category 2 "a category that is none"
expect_status bad-call 2 "no output"
expect_status missing 1 "a template that is not there"
pixel() { "$convert" "$1" -format "%[pixel:p{$2}]" info:; }
[ "$(pixel framed.png 2,2)" = "srgb(0,128,0)" ] || fail "frame border: $(pixel framed.png 2,2)"
[ "$(pixel framed.png 30,20)" = "srgb(0,0,255)" ] || fail "window: $(pixel framed.png 30,20)"
[ "$(pixel shaped.png 5,20)" = "srgb(255,255,255)" ] || fail "masked side: $(pixel shaped.png 5,20)"
[ "$(pixel shaped.png 75,20)" = "srgb(0,0,255)" ] || fail "shown side: $(pixel shaped.png 75,20)"
[ "$(pixel unchanged.png 5,20)" = "srgb(0,0,255)" ] || fail "colour mask changed it: $(pixel unchanged.png 5,20)"

[ "$failures" -eq 0 ] && echo "tvqimg frames: all checks passed"
exit $((failures > 0))
