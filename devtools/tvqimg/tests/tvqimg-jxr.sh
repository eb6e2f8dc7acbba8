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
rgb_of() { "$convert" "$1" -depth 8 rgb:- | hex_of; }
rgba_of() { "$convert" "$1" -depth 8 rgba:- | hex_of; }

cd "$work" || exit 1
"$convert" -size 30x20 gradient:yellow-navy -depth 8 BMP3:still.bmp
"$convert" -size 30x20 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 4,4 20,12' \
  -fill lime -draw 'rectangle 0,0 3,3' -define bmp:format=bmp4 BMP:alpha.bmp
"$convert" -size 30x20 gradient:white-black -colorspace gray -depth 8 grey.pgm
JxrEncApp -i still.bmp -o still.jxr > /dev/null 2>&1 || fail "JxrEncApp still"
JxrEncApp -i alpha.bmp -o alpha.jxr -c 22 > /dev/null 2>&1 || fail "JxrEncApp alpha"
JxrEncApp -i grey.pgm -o grey.jxr -c 2 > /dev/null 2>&1 || fail "JxrEncApp grey"
JxrEncApp -i still.bmp -o lossy.jxr -q 40 > /dev/null 2>&1 || fail "JxrEncApp lossy"

# Lossless files decode as JxrDecApp decodes them, and as their sources.
"$tool" info still.jxr | grep -q "result=0 type=51 width=30 height=20 bpp=24" || fail "info of a 24-bit file"
"$tool" info alpha.jxr | grep -q "result=0 type=51 width=30 height=20 bpp=32" || fail "info of a file with alpha"
"$tool" info grey.jxr | grep -q "result=0 type=51 width=30 height=20 bpp=24" || fail "info of a grey file"
for name in still grey lossy; do
  "$tool" decode $name.jxr $name.pam > /dev/null || { fail "decode $name"; continue; }
  JxrDecApp -i $name.jxr -o $name-ref.tif > /dev/null 2>&1 || { fail "JxrDecApp $name"; continue; }
  [ "$(rgb_of $name.pam)" = "$(rgb_of $name-ref.tif)" ] || fail "$name pixels differ from JxrDecApp's"
done
[ "$(rgb_of still.pam)" = "$(rgb_of still.bmp)" ] || fail "still pixels differ from the source"
"$tool" decode alpha.jxr alpha.pam > /dev/null || fail "decode alpha"
JxrDecApp -i alpha.jxr -o alpha-ref.tif > /dev/null 2>&1 || fail "JxrDecApp alpha"
[ "$(rgba_of alpha.pam)" = "$(rgba_of alpha-ref.tif)" ] || fail "alpha pixels differ from JxrDecApp's"
mkdir frames
"$tool" frames still.jxr frames > /dev/null || fail "frames of a still"
[ -f frames/000.pam ] && [ "$(rgb_of frames/000.pam)" = "$(rgb_of still.bmp)" ] || fail "the one frame"

# Written as JPEG XR (lossless by default, lossy with a quality), JxrDecApp takes the files; the
# lossless ones hold the source's pixels, and no temporary file stays behind.
"$tool" convert still.bmp out.jxr || fail "convert still"
"$tool" convert alpha.bmp alpha-out.jxr || fail "convert alpha"
"$tool" convert still.bmp lossy-out.jxr --quality 80 || fail "convert lossy"
for file in out alpha-out lossy-out; do
  JxrDecApp -i $file.jxr -o $file.tif > /dev/null 2>&1 || fail "JxrDecApp refuses $file.jxr"
done
[ "$(rgb_of out.tif)" = "$(rgb_of still.bmp)" ] || fail "lossless copy differs"
[ "$(rgba_of alpha-out.tif)" = "$(rgba_of alpha.bmp)" ] || fail "lossless copy with alpha differs"
[ "$(wc -c < lossy-out.jxr)" -lt "$(wc -c < out.jxr)" ] || fail "the lossy file is not smaller"
[ -z "$(ls -A tmp)" ] || fail "temporary files left: $(ls tmp)"

# Broken files give a result, not a crash.
head -c 100 still.jxr > cut.jxr
"$tool" info cut.jxr | grep -q "result=404 type=51" || fail "a cut file"

[ $failures -eq 0 ] && echo "tvqimg JPEG XR checks passed"
exit $((failures > 0))
