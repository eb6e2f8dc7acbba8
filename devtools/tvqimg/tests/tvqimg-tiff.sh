#!/usr/bin/env bash
# tvqimg on TIFF files made here by ImageMagick and tiffcp, and the reference tools on what tvqimg
# writes.
# usage: tvqimg-tiff.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ] || ! command -v tiffcp > /dev/null || ! command -v tiffinfo > /dev/null; then
  echo "imagemagick or libtiff-tools is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work tiff

# The samples of a picture as ImageMagick decodes it (RGB), or of a PAM file, as hex.
rgb_of() {
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) once magick_hex rgb "$1" ;;
  esac
}

cd "$work" || exit 1
"$convert" -size 30x20 gradient:yellow-navy -depth 8 -compress LZW still.tif
for i in 1 2 3; do
  "$convert" -size "$((10 * i))x8" xc:"rgb($((i * 60)),20,30)" -depth 8 "p$i.tif"
done
tiffcp p1.tif p2.tif p3.tif pages.tif
"$convert" -size 12x9 gradient:red-blue PNG24:in.png
mkdir frames

queue "info still" info still.tif
queue "decode still" decode still.tif still.pam
queue "convert still" convert still.tif copy.tif
queue "convert by --type 41" convert still.tif typed.out --type 41
queue "info pages" info pages.tif
queue frames frames pages.tif frames
queue "decode --page 2" decode pages.tif third.pam --page 2
queue "convert PNG to TIFF" convert in.png fromPng.tif
run_queued

# A still picture decodes as ImageMagick decodes it, and converts to a file that tiffinfo takes and
# ImageMagick reads the same.
out_of "info still" | grep -q "type=41 width=30 height=20 bpp=24 pages=1" || fail "info of a still TIFF"
succeeds "decode still"
[ "$(rgb_of still.pam)" = "$(rgb_of still.tif)" ] || fail "still pixels"
succeeds "convert still"
tiffinfo copy.tif > copy.info 2>&1
grep -qi "error\|warning" copy.info && fail "tiffinfo complains about the written still"
grep -q "Deflate" copy.info || fail "the written still is not Deflate-compressed"
[ "$(rgb_of copy.tif)" = "$(rgb_of still.tif)" ] || fail "converted still differs"
succeeds "convert by --type 41"
[ "$(rgb_of typed.out)" = "$(rgb_of still.tif)" ] || fail "the file written by --type 41 differs"

# The pages are listed and decoded one by one.
out_of "info pages" | grep -q "type=41 width=10 height=8 bpp=24 pages=3" || fail "info of three pages"
[ "$(out_of frames | grep -c '^frame=')" = 3 ] || fail "frames of three pages"
for i in 1 2 3; do
  [ "$(rgb_of "frames/00$((i - 1)).pam")" = "$(rgb_of "p$i.tif")" ] || fail "page $i differs"
done
succeeds "decode --page 2"
[ "$(rgb_of third.pam)" = "$(rgb_of p3.tif)" ] || fail "the third page differs"

# Other formats convert to TIFF by the extension.
succeeds "convert PNG to TIFF"
[ "$(rgb_of fromPng.tif)" = "$(rgb_of in.png)" ] || fail "TIFF from PNG differs"

[ $failures -eq 0 ] && echo "tvqimg TIFF checks passed"
exit $((failures > 0))
