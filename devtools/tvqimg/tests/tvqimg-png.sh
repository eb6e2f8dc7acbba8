#!/usr/bin/env bash
# tvqimg on PNG and animated PNG files made here by ImageMagick and apngasm, and the reference
# tools on what tvqimg writes.
# usage: tvqimg-png.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ] || ! command -v apngasm > /dev/null || ! command -v apngdis > /dev/null; then
  echo "imagemagick, apngasm or apngdis is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work png

# The samples of a picture as ImageMagick decodes it (RGB or RGBA), or of a PAM file, as hex.
rgb_of() {
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) once magick_hex rgb "$1" ;;
  esac
}
rgba_of() { once magick_hex rgba "$1"; }

cd "$work" || exit 1
"$convert" -size 30x20 gradient:yellow-navy -depth 8 PNG24:still.png
"$convert" -size 30x20 xc:'rgba(255,0,0,1)' -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 4,4 20,12' PNG32:f1.png
"$convert" -size 30x20 xc:'rgba(255,0,0,1)' -fill lime -draw 'circle 15,10 15,3' PNG32:f2.png
"$convert" -size 30x20 xc:none -fill white -draw 'rectangle 0,0 9,19' PNG32:f3.png
apngasm anim.png f1.png f2.png f3.png 1 5 > /dev/null
mkdir frames

queue "info still" info still.png
queue "decode still" decode still.png still.pam
queue "convert still" convert still.png copy.png
queue "info animation" info anim.png
queue frames frames anim.png frames
queue "convert animation" convert anim.png again.png
run_queued

# A still picture decodes as ImageMagick decodes it, and converts to a file it reads the same.
out_of "info still" | grep -q "type=31 width=30 height=20 bpp=24 pages=1" || fail "info of a still PNG"
succeeds "decode still"
[ "$(rgb_of still.pam)" = "$(rgb_of still.png)" ] || fail "still pixels"
succeeds "convert still"
[ "$(rgb_of copy.png)" = "$(rgb_of still.png)" ] || fail "converted still differs"
pngcheck -q copy.png > /dev/null || fail "pngcheck refuses the written still"

# The animation lists its frames with the delays apngasm wrote (1/5 s).
out_of "info animation" | grep -q "type=31 width=30 height=20 bpp=32 pages=3" || fail "info of an animation"
[ "$(out_of frames | grep -c 'delay=200')" = 3 ] || fail "frames and delays"

# Written again as an animated PNG, apngdis takes out the same frames as from apngasm's file.
succeeds "convert animation"
mkdir ref ours
cp anim.png ref/ && cp again.png ours/
(cd ref && apngdis anim.png > /dev/null) && (cd ours && apngdis again.png > /dev/null) || fail "apngdis"
for i in 1 2 3; do
  [ -f "ours/apngframe$i.png" ] || { fail "frame $i missing"; continue; }
  [ "$(rgba_of "ours/apngframe$i.png")" = "$(rgba_of "ref/apngframe$i.png")" ] || fail "frame $i differs"
  [ "$(cat "ours/apngframe$i.txt")" = "delay=1/5" ] || [ "$(cat "ours/apngframe$i.txt")" = "delay=200/1000" ] ||
    fail "delay of frame $i: $(cat "ours/apngframe$i.txt")"
done

[ $failures -eq 0 ] && echo "tvqimg PNG checks passed"
exit $((failures > 0))
