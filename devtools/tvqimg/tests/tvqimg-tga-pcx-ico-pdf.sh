#!/usr/bin/env bash
# tvqimg on TGA, PCX, DCX, ICO, ANI and PDF files: made here by ImageMagick, Pillow and img2pdf,
# and written by tvqimg for ImageMagick and the poppler tools to read.
# usage: tvqimg-tga-pcx-ico-pdf.sh path/to/tvqimg
set -u
tool=$1
convert=/usr/bin/convert
python=/usr/bin/python3
if [ ! -x "$convert" ] || ! "$python" -c 'import PIL' 2> /dev/null; then
  echo "imagemagick or python3-pil is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work tgapcx

rgb_of() {
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) once magick_hex rgb "$1" -auto-orient -alpha off ;;
  esac
}

pattern_ppm 37 21 0 "$work/f0.ppm"
pattern_ppm 37 21 1 "$work/f1.ppm"
pattern_ppm 37 21 2 "$work/f2.ppm"
# ImageMagick 6 writes TGA rows in the other order than its header says (and reads them back
# so): the TGA files come from Pillow.
"$convert" "$work/f0.ppm" "$work/true.pcx"
"$convert" "$work/f0.ppm" "$work/f1.ppm" "$work/f2.ppm" "$work/three.dcx"
"$python" - "$work" << 'PY'
import sys
from PIL import Image
w = sys.argv[1]
im = Image.open(w + '/f0.ppm')
im.save(w + '/rle.tga', rle=True)
im.quantize(200).save(w + '/palette.tga')
im.save(w + '/one.ico', sizes=[(37, 21)])
im.save(w + '/pillow.pdf')
im.save(w + '/named-wrongly.bmp', format='PCX')
PY
if [ -x /usr/bin/img2pdf ]; then
  "$convert" "$work/f1.ppm" -quality 95 "$work/f1.jpg"
  /usr/bin/img2pdf "$work/f1.jpg" "$work/f1.jpg" -o "$work/img2pdf.pdf" 2> /dev/null
fi
for name in rle.tga true.pcx three.dcx one.ico; do
  head -c 300 "$work/$name" > "$work/cut-$name"
done
printf '\0\0\x02\0\0\0\0\0\0\0\0\0\x20\x4e\x20\x4e\x20\0' > "$work/huge.tga"
mkdir "$work/pages"

# info, through the extension and through the content
expect_info "$work/rle.tga" "result=0 type=40 width=37 height=21 bpp=24 pages=0"
expect_info "$work/palette.tga" "result=0 type=40 width=37 height=21 bpp=8 pages=0"
expect_info "$work/true.pcx" "result=0 type=28 width=37 height=21 bpp=24 pages=0"
expect_info "$work/three.dcx" "result=0 type=6 width=37 height=21 bpp=24 pages=3"
expect_info "$work/one.ico" "result=0 type=15 width=37 height=21 bpp=24 pages=1"
expect_info "$work/pillow.pdf" "result=0 type=49 width=37 height=21 bpp=24 pages=1"
expect_info "$work/named-wrongly.bmp" "result=0 type=28 width=37 height=21 bpp=24 pages=0"
[ -f "$work/img2pdf.pdf" ] && expect_info "$work/img2pdf.pdf" "result=0 type=49 width=37 height=21 bpp=24 pages=2"

# decode, and the pages of a DCX
for name in rle.tga palette.tga true.pcx one.ico; do
  queue "decode $name" decode "$work/$name" "$work/$name.pam"
done
queue "frames of the dcx" frames "$work/three.dcx" "$work/pages"

# convert: our files as ImageMagick and the poppler tools read them
for ext in tga pcx ico pdf; do
  queue "convert to $ext" convert "$work/true.pcx" "$work/ours.$ext"
done
expect_info "$work/ours.pdf" "result=0 type=49 width=37 height=21 bpp=24 pages=1"

# damaged files end with a result, never with a crash
for name in rle.tga true.pcx three.dcx one.ico; do
  queue "truncated $name" decode "$work/cut-$name" "$work/cut-$name.pam"
done
queue "a huge tga" decode "$work/huge.tga" "$work/huge.pam"
run_queued

# The cut PDF is ours: it is made once ours is written, and decoded in a second run.
head -c 300 "$work/ours.pdf" > "$work/cut-ours.pdf"
queue "truncated ours.pdf" decode "$work/cut-ours.pdf" "$work/cut-ours.pdf.pam"
run_queued

for name in rle.tga palette.tga true.pcx one.ico; do
  succeeds "decode $name"
  same_pixels "decode $name" "$work/f0.ppm" "$work/$name.pam"
done
succeeds "frames of the dcx"
for k in 0 1 2; do
  same_pixels "dcx page $k" "$work/f$k.ppm" "$work/pages/00$k.pam"
done

for ext in tga pcx ico; do
  succeeds "convert to $ext"
  same_pixels "ours.$ext" "$work/f0.ppm" "$work/ours.$ext"
done
succeeds "convert to pdf"
if [ -x /usr/bin/qpdf ]; then
  /usr/bin/qpdf --check "$work/ours.pdf" > /dev/null || fail "qpdf --check ours.pdf"
fi
if [ -x /usr/bin/pdfinfo ]; then
  /usr/bin/pdfinfo "$work/ours.pdf" | grep -q "^Page size: *37 x 21 pts" || fail "pdfinfo page size"
fi

for name in rle.tga true.pcx three.dcx one.ico ours.pdf; do
  ends_with_result "truncated $name" "truncated $name"
done
[ "$(status_of "a huge tga")" = 0 ] && fail "a huge tga decoded"
expect_result "a huge tga" 206 "huge tga"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvqimg TGA, PCX, DCX, ICO and PDF checks passed"
