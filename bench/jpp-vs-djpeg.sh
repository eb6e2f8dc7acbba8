#!/usr/bin/env bash
# JPP decoding of tvqimg beside libjpeg-turbo's djpeg on the same entropy-coded data: a 24-megapixel
# baseline JPEG of cjpeg (2 x 2 chroma, the standard tables) and the JPP file made of its scan
# data, decoded by `tvqimg decode` and by `djpeg -dct fast -nosmooth`, which do the same
# arithmetic. Both write their output to the same folder (a memory file system where there is
# one). Each case runs ROUNDS times, interleaved; the medians are compared.
#
# usage: bench/jpp-vs-djpeg.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Bar: within 2.5x of djpeg with its SIMD paths off (JSIMD_FORCENONE=1): ours is a plain
# table-driven decoder, theirs has a faster Huffman path; djpeg with SIMD is reported beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-7}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v djpeg > /dev/null || { echo "djpeg missing: install libjpeg-turbo-progs"; exit 2; }

. "$here/side-by-side.sh"
make_work jpp

# The test photograph of jpeg-vs-djpeg.sh, at quality 90.
test_photo > "$work/photo.ppm"
cjpeg -baseline -quality 90 "$work/photo.ppm" > "$work/photo.jpg"
rm "$work/photo.ppm"
# The scan data without its markers and stuffed zero bytes, after the JPP header.
perl -e 'local $/; binmode STDIN; binmode STDOUT; my $d = <STDIN>; my $i = 2;
  while (1) { my $m = ord(substr($d, $i + 1, 1)); $i += 2 + unpack("n", substr($d, $i + 2, 2)); last if $m == 0xDA }
  my $e = substr($d, $i); $e =~ s/\xFF\xD9.*//s; $e =~ s/\xFF\x00/\xFF/g; print pack("vvv", 6000, 4000, 90), $e' \
  < "$work/photo.jpg" > "$work/photo.jpp"

for ((i = 0; i < rounds; ++i)); do
  run djpeg djpeg -dct fast -nosmooth -outfile "$work/djpeg.ppm" "$work/photo.jpg"
  run plain env JSIMD_FORCENONE=1 djpeg -dct fast -nosmooth -outfile "$work/plain.ppm" "$work/photo.jpg"
  run tvqimg "$tool" decode "$work/photo.jpp" "$work/tvqimg.pam"
done

ms() { awk -v v="$(median "${times[$1]}")" 'BEGIN {printf "%.1f", v / 1000}'; }
ratio=$(awk -v a="$(median "${times[tvqimg]}")" -v b="$(median "${times[plain]}")" 'BEGIN {printf "%.3f", a / b}')
simd=$(awk -v a="$(median "${times[tvqimg]}")" -v b="$(median "${times[djpeg]}")" 'BEGIN {printf "%.3f", a / b}')
verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 2.5) ? "ok" : "ABOVE THE BAR"}')
echo "24-megapixel JPP ($(stat -c %s "$work/photo.jpp") bytes), $rounds rounds, output in $base"
printf 'JPP decode: tvqimg %s ms; djpeg -dct fast -nosmooth without SIMD %s ms (%sx, bar 2.5x, %s), with SIMD %s ms (%sx)\n' \
  "$(ms tvqimg)" "$(ms plain)" "$ratio" "$verdict" "$(ms djpeg)" "$simd"
[ "$verdict" = ok ]
