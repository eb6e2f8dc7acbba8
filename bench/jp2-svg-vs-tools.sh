#!/usr/bin/env bash
# JPEG 2000 and SVG of tvqimg beside the reference tools, in one run: decoding and encoding of one
# 24-megapixel JPEG 2000 picture against OpenJPEG's own opj_decompress and opj_compress (the same
# library: lossy at the writer's default rate, compression ratio 1000/30, 9/7 wavelet), and the
# rendering of an SVG document at 4K (3840 pixels wide) against rsvg-convert (the same library).
# All write their output to the same folder (a memory file system where there is one): tvqimg
# decodes to PAM, opj_decompress to PPM, rsvg-convert to PNG (its only raster output, so its
# figure includes a PNG encoding). Both sides get THREADS threads through OPJ_NUM_THREADS. Each case
# runs ROUNDS times, interleaved; the medians are compared.
#
# usage: bench/jp2-svg-vs-tools.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Bars: every case within 1.15x of its reference tool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-7}
export OPJ_NUM_THREADS=${THREADS:-2}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
for needed in opj_compress opj_decompress rsvg-convert convert; do
  command -v "$needed" > /dev/null || { echo "$needed missing: run scripts/install-deps.sh"; exit 2; }
done

. "$here/side-by-side.sh"
make_work jp2svg

# A 6000 x 4000 test photograph: smooth shading with fine texture (64 template rows recombined),
# as BMP, which both encoders read.
test_photo > "$work/photo.ppm"
convert "$work/photo.ppm" -type TrueColor BMP3:"$work/photo.bmp"
rm "$work/photo.ppm"
opj_compress -i "$work/photo.bmp" -o "$work/photo.jp2" -r 33.333 -I > /dev/null

# An SVG document 100 x 50 (rendered 3840 x 1920): a gradient ground, 400 circles (some
# half-transparent, some with a radial gradient), curves and a blurred group.
perl -e '
  print qq{<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">\n};
  print qq{<defs><linearGradient id="g"><stop offset="0" stop-color="#137"/><stop offset="1" stop-color="#fc6"/></linearGradient>\n};
  print qq{<radialGradient id="r"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#f40" stop-opacity="0"/></radialGradient></defs>\n};
  print qq{<rect width="100" height="50" fill="url(#g)"/>\n};
  my $s = 99;
  for my $i (1 .. 400) { $s = ($s * 1103515245 + 12345) & 0x7fffffff; my $x = $s % 1000 / 10;
    $s = ($s * 1103515245 + 12345) & 0x7fffffff; my $y = $s % 500 / 10; my $r = 0.5 + $i % 7 / 2;
    my $fill = $i % 5 ? sprintf("#%06x", $s & 0xffffff) : "url(#r)";
    printf qq{<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="%.1f" stroke="#024" stroke-width="0.1"/>\n},
      $x, $y, $r, $fill, $i % 3 ? 1 : 0.5 }
  for my $i (0 .. 40) { printf qq{<path d="M0 %d C30 %d 70 %d 100 %d" fill="none" stroke="#0a8" stroke-width="0.3"/>\n}, $i, $i + 20, $i - 20, $i }
  print qq{<filter id="b"><feGaussianBlur stdDeviation="0.5"/></filter><g filter="url(#b)"><rect x="40" y="10" width="20" height="30" fill="#fff" fill-opacity="0.5"/></g>\n};
  print "</svg>\n"' > "$work/doc.svg"

now() { date +%s%N; }
declare -A times
run() { # case command...
  local name=$1; shift
  local start; start=$(now)
  "$@" > /dev/null 2>&1
  times[$name]+="$(( ($(now) - start) / 1000 )) "
}
for ((i = 0; i < rounds; ++i)); do
  run opjdec opj_decompress -i "$work/photo.jp2" -o "$work/opj.ppm"
  run tvqdec "$tool" decode "$work/photo.jp2" "$work/tvq.pam"
  run opjenc opj_compress -i "$work/photo.bmp" -o "$work/opj.jp2" -r 33.333 -I
  run tvqenc "$tool" convert "$work/photo.bmp" "$work/tvq.jp2" --quality 85
  run rsvg rsvg-convert -w 3840 -h 1920 "$work/doc.svg" -o "$work/rsvg.png"
  run tvqsvg "$tool" decode "$work/doc.svg" "$work/svg.pam"
done

echo "24-megapixel JPEG 2000 ($(stat -c %s "$work/photo.jp2") bytes), SVG at 3840 x 1920," \
     "$rounds rounds, $OPJ_NUM_THREADS threads, output in $base"
compare "JP2 decode vs opj_decompress" tvqdec opjdec 1.15
compare "JP2 encode vs opj_compress" tvqenc opjenc 1.15
compare "SVG 4K vs rsvg-convert" tvqsvg rsvg 1.15
exit $status
