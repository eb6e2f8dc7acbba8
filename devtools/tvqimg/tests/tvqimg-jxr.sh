#!/usr/bin/env bash
# tvqimg on JPEG XR files made here by JxrEncApp, checked against JxrDecApp's decoding, and
# JxrDecApp on the JPEG XR files tvqimg writes.
# usage: tvqimg-jxr.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
for needed in JxrEncApp JxrDecApp; do
  if ! command -v "$needed" > /dev/null; then
    echo "$needed is not installed (scripts/install-deps.sh)"
    exit 0
  fi
done
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work jxr
# The writer's temporary BMP goes here, to be seen gone.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"

# The samples of a picture as ImageMagick decodes it, as hex.
rgb_of() { once magick_hex rgb "$1"; }
rgba_of() { once magick_hex rgba "$1"; }

cd "$work" || exit 1
"$convert" -size 30x20 gradient:yellow-navy -depth 8 BMP3:still.bmp
"$convert" -size 30x20 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 4,4 20,12' \
  -fill lime -draw 'rectangle 0,0 3,3' -define bmp:format=bmp4 BMP:alpha.bmp
"$convert" -size 30x20 gradient:white-black -colorspace gray -depth 8 grey.pgm
JxrEncApp -i still.bmp -o still.jxr > /dev/null 2>&1 || fail "JxrEncApp still"
JxrEncApp -i alpha.bmp -o alpha.jxr -c 22 > /dev/null 2>&1 || fail "JxrEncApp alpha"
JxrEncApp -i grey.pgm -o grey.jxr -c 2 > /dev/null 2>&1 || fail "JxrEncApp grey"
JxrEncApp -i still.bmp -o lossy.jxr -q 40 > /dev/null 2>&1 || fail "JxrEncApp lossy"
for name in still grey lossy alpha; do
  JxrDecApp -i $name.jxr -o $name-ref.tif > /dev/null 2>&1 || fail "JxrDecApp $name"
done
head -c 100 still.jxr > cut.jxr
mkdir frames

queue "info still" info still.jxr
queue "info alpha" info alpha.jxr
queue "info grey" info grey.jxr
for name in still grey lossy alpha; do
  queue "decode $name" decode $name.jxr $name.pam
done
queue "frames of a still" frames still.jxr frames
queue "convert still" convert still.bmp out.jxr
queue "convert alpha" convert alpha.bmp alpha-out.jxr
queue "convert lossy" convert still.bmp lossy-out.jxr --quality 80
queue "a cut file" info cut.jxr
run_queued

# Lossless files decode as JxrDecApp decodes them, and as their sources.
out_of "info still" | grep -q "result=0 type=51 width=30 height=20 bpp=24" || fail "info of a 24-bit file"
out_of "info alpha" | grep -q "result=0 type=51 width=30 height=20 bpp=32" || fail "info of a file with alpha"
out_of "info grey" | grep -q "result=0 type=51 width=30 height=20 bpp=24" || fail "info of a grey file"
for name in still grey lossy; do
  succeeds "decode $name" || continue
  [ -f $name-ref.tif ] || continue
  [ "$(rgb_of $name.pam)" = "$(rgb_of $name-ref.tif)" ] || fail "$name pixels differ from JxrDecApp's"
done
[ "$(rgb_of still.pam)" = "$(rgb_of still.bmp)" ] || fail "still pixels differ from the source"
succeeds "decode alpha"
[ "$(rgba_of alpha.pam)" = "$(rgba_of alpha-ref.tif)" ] || fail "alpha pixels differ from JxrDecApp's"
succeeds "frames of a still"
[ -f frames/000.pam ] && [ "$(rgb_of frames/000.pam)" = "$(rgb_of still.bmp)" ] || fail "the one frame"

# Written as JPEG XR (lossless by default, lossy with a quality), JxrDecApp takes the files; the
# lossless ones hold the source's pixels, and no temporary file stays behind.
succeeds "convert still"
succeeds "convert alpha"
succeeds "convert lossy"
for file in out alpha-out lossy-out; do
  JxrDecApp -i $file.jxr -o $file.tif > /dev/null 2>&1 || fail "JxrDecApp refuses $file.jxr"
done
[ "$(rgb_of out.tif)" = "$(rgb_of still.bmp)" ] || fail "lossless copy differs"
[ "$(rgba_of alpha-out.tif)" = "$(rgba_of alpha.bmp)" ] || fail "lossless copy with alpha differs"
[ "$(wc -c < lossy-out.jxr)" -lt "$(wc -c < out.jxr)" ] || fail "the lossy file is not smaller"
[ -z "$(ls -A tmp)" ] || fail "temporary files left: $(ls tmp)"

# Broken files give a result, not a crash.
out_of "a cut file" | grep -q "result=404 type=51" || fail "a cut file"

[ $failures -eq 0 ] && echo "tvqimg JPEG XR checks passed"
exit $((failures > 0))
