#!/usr/bin/env bash
# tvqimg on Photoshop documents made here by ImageMagick, on ours, and on layered documents
# converted from them.
# usage: tvqimg-psd-tvqdoc.sh path/to/tvqimg
set -u
tool=$1
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work psd

ramp_ppm "$work/in.ppm"
rgb_of() { flat_rgb_of "$1"; }
for name in plain.psd packbits.psd large.psb; do
  case $name in
    packbits.psd) args="-type TrueColor -compress RLE" ;;
    *) args="-type TrueColor" ;;
  esac
  "$convert" "$work/in.ppm" $args "$work/$name"
  expect_info "$work/$name" "result=0 type=33 width=23 height=11 bpp=24 pages=0"
  "$tool" decode "$work/$name" "$work/$name.pam" || fail "decode $name"
  same_pixels "decode $name" "$work/in.ppm" "$work/$name.pam"
  mkdir -p "$work/frames-$name"
  [ "$("$tool" frames "$work/$name" "$work/frames-$name")" = "frame=0 delay=0" ] || fail "frames $name"
  same_pixels "frame of $name" "$work/in.ppm" "$work/frames-$name/000.pam"
  # Cut files end with a result, never with a crash.
  head -c 300 "$work/$name" > "$work/cut"
  "$tool" decode "$work/cut" "$work/cut.pam" 2> /dev/null
  [ $? -le 1 ] || fail "truncated $name"
done

# Ours, read by ImageMagick.
"$tool" convert "$work/packbits.psd" "$work/ours.psd" || fail "convert to psd"
same_pixels "ours.psd" "$work/in.ppm" "$work/ours.psd[0]"

# A layered document of the picture: its pixels, its preview for thumbnails, and back to PNG.
"$tool" convert "$work/plain.psd" "$work/doc.tvqdoc" || fail "convert to tvqdoc"
expect_info "$work/doc.tvqdoc" "result=0 type=50 width=23 height=11 bpp=24 pages=0"
"$tool" decode "$work/doc.tvqdoc" "$work/doc.pam" || fail "decode tvqdoc"
same_pixels "decode tvqdoc" "$work/in.ppm" "$work/doc.pam"
"$tool" decode "$work/doc.tvqdoc" "$work/preview.pam" --thumbnail || fail "decode tvqdoc preview"
grep -a -q '^WIDTH 500$' "$work/preview.pam" && grep -a -q '^HEIGHT 239$' "$work/preview.pam" ||
  fail "preview size"
"$tool" convert "$work/doc.tvqdoc" "$work/back.png" || fail "convert tvqdoc to png"
same_pixels "tvqdoc to png" "$work/in.ppm" "$work/back.png"

[ "$failures" -eq 0 ] || exit 1
echo "tvqimg psd/tvqdoc: all checks passed"
