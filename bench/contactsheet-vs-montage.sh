#!/usr/bin/env bash
# The contact sheet and the Sorted collage beside ImageMagick, in one run: `tvqimg contact-sheet
# --render` of a 4 x 6 page at 300 DPI from 24 JPEGs of 12 megapixels against `montage -tile 4x6`
# making a page of the same size from the same files (bar: at most 1x), and `tvqimg collage` of a
# Sorted page of 30 such pictures at 300 DPI against `montage -tile 5x6 -shadow` of the same files
# (bar: at most 1.5x). montage reads the JPEGs at twice its cell size (jpeg:size), which also keeps it
# within Debian's ImageMagick memory policy. Every case runs ROUNDS times, interleaved; the medians
# are compared.
#
# usage: bench/contactsheet-vs-montage.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-3}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v montage > /dev/null || { echo "montage missing: install imagemagick"; exit 2; }

. "$here/side-by-side.sh"
make_work contactsheet
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TVQ_DISPLAY=headless
mkdir -p "$HOME" "$work/photos"

# Thirty 4000 x 3000 photographs (12 megapixels) cut from the test photograph.
test_photo > "$work/photo.ppm"
for i in $(seq -w 1 30); do
  x=$(( (10#$i * 67) % 2000 )); y=$(( (10#$i * 31) % 1000 ))
  convert "$work/photo.ppm" -crop "4000x3000+$x+$y" +repage -quality 90 "$work/photos/photo$i.jpg"
done
rm "$work/photo.ppm"
sheet=("$work"/photos/photo{01..24}.jpg)
all=("$work"/photos/photo*.jpg)

for ((i = 0; i < rounds; ++i)); do
  rm -f "$work/sheet.png" "$work/collage.png"
  run sheet "$tool" contact-sheet --render "$work/sheet.png" --dpi 300 --cols 4 --rows 6 "${sheet[@]}"
  run sheet-montage montage -define jpeg:size=1080x1000 "${sheet[@]}" -tile 4x6 -geometry 540x500+40+40 -label '%f' \
    -resize 2480x3508 "$work/sheet-montage.png"
  run collage "$tool" collage --style 1 --dpi 300 --seed 1 "$work/collage.png" "${all[@]}"
  run collage-montage montage -define jpeg:size=1380x1100 "${all[@]}" -tile 5x6 -geometry 690x550+10+10 -shadow \
    -resize 3508x2480 "$work/collage-montage.png"
done

echo "24 and 30 photographs of 12 megapixels on A4 pages at 300 DPI, $rounds rounds, $(nproc) cores, output in $base"
compare "contact sheet vs montage" sheet sheet-montage 1.0
compare "Sorted collage vs montage -shadow" collage collage-montage 1.5
exit $status
