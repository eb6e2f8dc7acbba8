#!/usr/bin/env bash
# TGA and PCX decoding of tvqimg beside Pillow and ImageMagick, in one run on the same 24-megapixel
# files: a 6000 x 4000 photograph written by Pillow as plain TGA, run-length TGA and PCX (three
# run-length planes). Each program decodes the whole picture and writes nothing: `tvqimg info`,
# Pillow's Image.load() under /usr/bin/python3, and `convert FILE null:`. Each case runs ROUNDS
# times, the three programs in turn; the medians of whole-command wall times are compared.
#
# usage: bench/tga-pcx-vs-pillow-magick.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Goal: tvqimg at least as fast as the faster of Pillow and ImageMagick on every file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-9}
python=/usr/bin/python3
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
command -v convert > /dev/null || { echo "convert missing: install imagemagick"; exit 2; }
"$python" -c 'import PIL' 2> /dev/null || { echo "Pillow missing: install python3-pil"; exit 2; }

. "$here/side-by-side.sh"
make_work tga_pcx

# A 6000 x 4000 test photograph: smooth shading with fine texture (64 template rows recombined).
test_photo > "$work/photo.ppm"
"$python" - "$work" << 'PY'
import sys
from PIL import Image
work = sys.argv[1]
im = Image.open(work + '/photo.ppm')
im.save(work + '/plain.tga')
im.save(work + '/rle.tga', rle=True)
im.save(work + '/photo.pcx')
PY
rm "$work/photo.ppm"

files=(plain.tga rle.tga photo.pcx)
for ((i = 0; i < rounds; ++i)); do
  for f in "${files[@]}"; do
    run "ours $f" "$tool" info "$work/$f"
    run "pillow $f" "$python" -c "from PIL import Image; Image.open('$work/$f').load()"
    run "magick $f" convert "$work/$f" null:
  done
done

ms() { awk -v v="$1" 'BEGIN {printf "%.1f", v / 1000}'; }
status=0
echo "24-megapixel files written by Pillow, $rounds rounds, medians of whole commands, files in $base"
for f in "${files[@]}"; do
  ours=$(median "${times[ours $f]}")
  pillow=$(median "${times[pillow $f]}")
  magick=$(median "${times[magick $f]}")
  faster=$(( pillow < magick ? pillow : magick ))
  ratio=$(awk -v a="$ours" -v b="$faster" 'BEGIN {printf "%.2f", a / b}')
  verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.0) ? "ok" : "SLOWER THAN THE FASTER"}')
  printf '%-10s %9s bytes  tvqimg %7s ms  Pillow %7s ms  ImageMagick %7s ms  %sx the faster  %s\n' \
    "$f" "$(stat -c %s "$work/$f")" "$(ms "$ours")" "$(ms "$pillow")" "$(ms "$magick")" "$ratio" "$verdict"
  [ "$verdict" = ok ] || status=1
done
exit $status
