#!/usr/bin/env bash
# The browser's thumbnail production beside the tools, in one run:
# - the thumbnail decode of one 24-megapixel JPEG (`tvqimg decode --thumbnail`, DCT-scaled to 1/8,
#   written as PAM) against `djpeg -scale 1/8` of libjpeg-turbo (written as PPM); bar: below 1.0x.
#   The decode is timed as ten decodes in one tvqimg process (tvqimg batch), a tenth each, since
#   tvqimg loads some 170 shared libraries at start where djpeg loads three; the whole single
#   command is shown beside it;
# - `tvqimg thumbnails` of 60 JPEGs of 12 megapixels into an empty cache (the producers on every
#   core, records and their JPEG payloads written) against `vipsthumbnail -s 136` of the same files;
#   bar: below 0.5x.
# Every case runs ROUNDS times, interleaved; the medians are compared. The files lie in a memory file
# system where there is one.
#
# usage: bench/thumbnails-vs-tools.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-7}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v djpeg > /dev/null || { echo "djpeg missing: install libjpeg-turbo-progs"; exit 2; }
command -v vipsthumbnail > /dev/null || { echo "vipsthumbnail missing: install libvips-tools"; exit 2; }

. "$here/side-by-side.sh"
make_work thumbs
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/photos" "$work/vips"

# The 24-megapixel test photograph of the other JPEG benchmarks, at quality 90.
test_photo > "$work/photo.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/photo.jpg"
# Sixty 12-megapixel photographs: the middle 4000 x 3000 of it, each file its own copy.
djpeg -outfile "$work/photo.ppm" "$work/photo.jpg"
perl -e 'local $/; binmode STDIN; binmode STDOUT; my $d = <STDIN>; $d =~ s/^P6\s+6000\s+4000\s+255\s//s or die;
  print "P6\n4000 3000\n255\n"; for my $y (500 .. 3499) { print substr($d, ($y * 6000 + 1000) * 3, 12000) }' \
  < "$work/photo.ppm" > "$work/part.ppm"
cjpeg -quality 90 "$work/part.ppm" > "$work/part.jpg"
rm "$work/photo.ppm" "$work/part.ppm"
for i in $(seq -w 1 60); do cp "$work/part.jpg" "$work/photos/photo$i.jpg"; done

for i in $(seq 1 10); do printf 'decode\t%s\t%s\t--thumbnail\n' "$work/photo.jpg" "$work/thumb$i.pam"; done \
  > "$work/decodes.list"
# The time of a command that does `share` cases at once, as the time of one.
run_share() { # case share command...
  local name=$1 share=$2; shift 2
  local start; start=$(now)
  "$@" > /dev/null
  times[$name]+="$(( ($(now) - start) / 1000 / share )) "
}

for ((i = 0; i < rounds; ++i)); do
  run djpeg8 djpeg -scale 1/8 -outfile "$work/djpeg8.ppm" "$work/photo.jpg"
  run thumb "$tool" decode "$work/photo.jpg" "$work/thumb.pam" --thumbnail
  rm -rf "$work/decodes" && mkdir "$work/decodes"
  run_share decode 10 "$tool" batch "$work/decodes.list" "$work/decodes"
  rm -rf "$work/base" "$work/vips"/*
  run vips vipsthumbnail -s 136 -o "$work/vips/%s.jpg" "$work/photos"/*.jpg
  run thumbnails "$tool" thumbnails "$work/photos" "$work/base" --cell 144
done

echo "one 24-megapixel JPEG ($(stat -c %s "$work/photo.jpg") bytes) and 60 of 12 megapixels, $rounds rounds," \
  "$(nproc) cores, output in $base"
compare "thumbnail decode vs djpeg 1/8" decode djpeg8 1.0
compare "  the whole command, started once" thumb djpeg8 none
compare "60 thumbnails vs vipsthumbnail" thumbnails vips 0.5
exit $status
