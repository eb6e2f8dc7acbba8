#!/usr/bin/env bash
# The grouped thumbnail view's painting beside ImageMagick, in one run: `tvqimg groupview` of a
# 1600 x 1000 page of 40 cells whose thumbnails are in the cache (made once before) against
# `montage` of the same 40 thumbnails with their file names into a page of that size; bar: below
# 0.5x. Every case runs ROUNDS times, interleaved; the medians are compared. The files lie in a
# memory file system where there is one.
#
# usage: bench/groupview-vs-montage.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-7}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v montage > /dev/null || { echo "montage missing: install imagemagick"; exit 2; }

. "$here/side-by-side.sh"
make_work groupview
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TVQ_DISPLAY=headless
mkdir -p "$HOME" "$work/photos" "$work/thumbs"

# Forty 1200 x 900 photographs cut from the test photograph, each its own file.
test_photo > "$work/photo.ppm"
for i in $(seq -w 1 40); do
  x=$(( (10#$i * 97) % 4800 )); y=$(( (10#$i * 61) % 3100 ))
  convert "$work/photo.ppm" -crop "1200x900+$x+$y" +repage -quality 90 "$work/photos/photo$i.jpg"
done
rm "$work/photo.ppm"
# The thumbnails once, in the cache and as files for montage (136 pixels, as the cells fit them).
"$tool" thumbnails "$work/photos" "$work/base" --cell 144 > /dev/null
for f in "$work/photos"/*.jpg; do convert "$f" -thumbnail 136x136 "$work/thumbs/$(basename "$f")"; done

for ((i = 0; i < rounds; ++i)); do
  run groupview "$tool" groupview "$work/photos" "$work/base" "$work/page.png" --mode 7 --size 1600x1000
  run montage montage -label '%f' "$work/thumbs"/*.jpg -tile 10x4 -geometry 144x144+4+4 -background '#2E343D' \
    -resize 1600x1000! "$work/montage.png"
done

echo "40 cached cells of 1200 x 900 photographs on a 1600 x 1000 page, $rounds rounds, $(nproc) cores, output in $base"
compare "groupview vs montage" groupview montage 0.5
exit $status
