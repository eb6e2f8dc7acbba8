#!/usr/bin/env bash
# JPEG decoding of tvqimg beside libjpeg-turbo's own djpeg, in one run on one 24-megapixel file:
# the full picture against `djpeg`, the browser's thumbnail (DCT-scaled to 1/8) against
# `djpeg -scale 1/8`. Both write their output to the same folder (a memory file system where there
# is one). Each case runs ROUNDS times, interleaved; the medians are compared.
#
# usage: bench/jpeg-vs-djpeg.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Bars: full decode within 1.15x of djpeg, thumbnail within 1.3x of djpeg -scale 1/8.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-11}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v djpeg > /dev/null || { echo "djpeg missing: install libjpeg-turbo-progs"; exit 2; }

. "$here/side-by-side.sh"
make_work jpeg

# A 6000 x 4000 test photograph: smooth shading with fine texture (64 template rows recombined),
# saved by cjpeg at quality 90.
test_photo > "$work/photo.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/photo.jpg"
rm "$work/photo.ppm"

for ((i = 0; i < rounds; ++i)); do
  run djpeg djpeg -outfile "$work/djpeg.ppm" "$work/photo.jpg"
  run tvqimg "$tool" decode "$work/photo.jpg" "$work/tvqimg.pam"
  run djpeg8 djpeg -scale 1/8 -outfile "$work/djpeg8.ppm" "$work/photo.jpg"
  run thumb "$tool" decode "$work/photo.jpg" "$work/thumb.pam" --thumbnail
done

echo "24-megapixel JPEG ($(stat -c %s "$work/photo.jpg") bytes), $rounds rounds, output in $base"
compare "full decode vs djpeg" tvqimg djpeg 1.15
compare "thumbnail vs djpeg 1/8" thumb djpeg8 1.3
exit $status
