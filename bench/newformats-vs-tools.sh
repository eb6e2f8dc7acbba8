#!/usr/bin/env bash
# JPEG XL, JPEG XR, AVIF and HEIC through tvqimg beside each format's own command-line tools, in one
# run on one 24-megapixel picture: decoding against djxl, JxrDecApp, avifdec and heif-convert, and
# encoding (for the two formats the program writes) against cjxl and JxrEncApp with the same
# settings and the same input file. Everything is written to one folder (a memory file system where
# there is one), the JPEG XR writer's temporary BMP as well. Each case runs ROUNDS times,
# interleaved; the medians are compared.
#
# usage: bench/newformats-vs-tools.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Bar: every case within 1.15x of the tool (the same library underneath: any overhead is ours).
#
# The outputs differ in kind, and the lines say which: tvqimg decodes to 8-bit RGB(A) and writes
# PAM; djxl writes PPM, JxrDecApp BMP, avifdec PNG without compression. heif-convert can write only
# compressed PNG (slower than any decode) or Y4M (no conversion to RGB at all): both are shown, and
# the bar is held against Y4M.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-5}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
for needed in cjxl djxl JxrEncApp JxrDecApp avifenc avifdec heif-enc heif-convert convert; do
  command -v "$needed" > /dev/null || { echo "$needed missing (scripts/install-deps.sh)"; exit 2; }
done

. "$here/side-by-side.sh"
make_work newformats
# The JPEG XR writer's temporary BMP goes to the same medium as every other file.
export TMPDIR=$work

# A 6000 x 4000 test photograph: smooth shading with fine texture (64 template rows recombined).
test_photo > "$work/photo.ppm"
# The encoders' inputs: PNG for JPEG XL (cjxl reads no BMP), BMP for JPEG XR (JxrEncApp's own).
convert "$work/photo.ppm" -define png:compression-level=1 PNG24:"$work/photo.png"
convert "$work/photo.ppm" BMP3:"$work/photo.bmp"
# The decoders' inputs, made once by the formats' tools: quality 85 (JPEG XR's quantisation 40 is
# what the program writes for 85), AVIF and HEIC at fast encoder settings.
cjxl -q 85 "$work/photo.png" "$work/photo.jxl" > /dev/null 2>&1
JxrEncApp -i "$work/photo.bmp" -o "$work/photo.jxr" -q 40 > /dev/null 2>&1
avifenc -s 9 -j 2 -q 85 "$work/photo.png" "$work/photo.avif" > /dev/null 2>&1 ||
  avifenc -s 9 -j 2 --min 10 --max 20 "$work/photo.png" "$work/photo.avif" > /dev/null 2>&1
heif-enc -q 85 -p preset=ultrafast "$work/photo.png" -o "$work/photo.heic" > /dev/null 2>&1 ||
  heif-enc -q 85 "$work/photo.png" -o "$work/photo.heic" > /dev/null 2>&1
rm "$work/photo.ppm"

now() { date +%s%N; }
declare -A times
run() { # case command...
  local name=$1; shift
  local start; start=$(now)
  "$@" > /dev/null 2>&1 || { echo "failed: $*"; exit 1; }
  times[$name]+="$(( ($(now) - start) / 1000 )) "
  rm -f "$work"/out.*
}
for ((i = 0; i < rounds; ++i)); do
  run djxl djxl "$work/photo.jxl" "$work/out.ppm"
  run jxl-decode "$tool" decode "$work/photo.jxl" "$work/out.pam"
  run JxrDecApp JxrDecApp -i "$work/photo.jxr" -o "$work/out.bmp"
  run jxr-decode "$tool" decode "$work/photo.jxr" "$work/out.pam"
  run avifdec avifdec -j all --png-compress 0 "$work/photo.avif" "$work/out.png"
  run avif-decode "$tool" decode "$work/photo.avif" "$work/out.pam"
  run heif-convert-y4m heif-convert --quiet "$work/photo.heic" "$work/out.y4m"
  run heif-convert-png heif-convert --quiet "$work/photo.heic" "$work/out.png"
  run heic-decode "$tool" decode "$work/photo.heic" "$work/out.pam"
  run cjxl cjxl -q 85 "$work/photo.png" "$work/out.jxl"
  run jxl-encode "$tool" convert "$work/photo.png" "$work/out.jxl" --quality 85
  run JxrEncApp JxrEncApp -i "$work/photo.bmp" -o "$work/out.jxr" -q 40
  run jxr-encode "$tool" convert "$work/photo.bmp" "$work/out.jxr" --quality 85
done

echo "24-megapixel picture, $rounds rounds, files in $base: JXL $(stat -c %s "$work/photo.jxl"), JXR" \
  "$(stat -c %s "$work/photo.jxr"), AVIF $(stat -c %s "$work/photo.avif"), HEIC $(stat -c %s "$work/photo.heic") bytes"
compare "JXL decode vs djxl" jxl-decode djxl 1.15
compare "JXR decode vs JxrDecApp" jxr-decode JxrDecApp 1.15
compare "AVIF decode vs avifdec" avif-decode avifdec 1.15
compare "HEIC decode vs heif-convert y4m" heic-decode heif-convert-y4m 1.15
compare "HEIC decode vs heif-convert png" heic-decode heif-convert-png none
compare "JXL encode vs cjxl" jxl-encode cjxl 1.15
compare "JXR encode vs JxrEncApp" jxr-encode JxrEncApp 1.15
echo "AVIF and HEIC are read-only formats of the program: no encode case."
exit $status
