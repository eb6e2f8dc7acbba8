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
  queue "decode $name" decode "$work/$name" "$work/$name.pam"
  mkdir -p "$work/frames-$name"
  queue "frames $name" frames "$work/$name" "$work/frames-$name"
  # Cut files end with a result, never with a crash; named without an extension, so that only the
  # content decides.
  head -c 300 "$work/$name" > "$work/cut-${name%.*}"
  queue "truncated $name" decode "$work/cut-${name%.*}" "$work/cut-$name.pam"
done

# Ours, read by ImageMagick.
queue "convert to psd" convert "$work/packbits.psd" "$work/ours.psd"

# A layered document of the picture: its pixels, its preview for thumbnails, and back to PNG.
queue "convert to tvqdoc" convert "$work/plain.psd" "$work/doc.tvqdoc"
expect_info "$work/doc.tvqdoc" "result=0 type=50 width=23 height=11 bpp=24 pages=0"
queue "decode tvqdoc" decode "$work/doc.tvqdoc" "$work/doc.pam"
queue "decode tvqdoc preview" decode "$work/doc.tvqdoc" "$work/preview.pam" --thumbnail
queue "convert tvqdoc to png" convert "$work/doc.tvqdoc" "$work/back.png"
run_queued

for name in plain.psd packbits.psd large.psb; do
  succeeds "decode $name"
  same_pixels "decode $name" "$work/in.ppm" "$work/$name.pam"
  [ "$(out_of "frames $name")" = "frame=0 delay=0" ] || fail "frames $name"
  same_pixels "frame of $name" "$work/in.ppm" "$work/frames-$name/000.pam"
  ends_with_result "truncated $name" "truncated $name"
done

succeeds "convert to psd"
same_pixels "ours.psd" "$work/in.ppm" "$work/ours.psd[0]"

succeeds "convert to tvqdoc"
succeeds "decode tvqdoc"
same_pixels "decode tvqdoc" "$work/in.ppm" "$work/doc.pam"
succeeds "decode tvqdoc preview"
grep -a -q '^WIDTH 500$' "$work/preview.pam" && grep -a -q '^HEIGHT 239$' "$work/preview.pam" ||
  fail "preview size"
succeeds "convert tvqdoc to png"
same_pixels "tvqdoc to png" "$work/in.ppm" "$work/back.png"

[ "$failures" -eq 0 ] || exit 1
echo "tvqimg psd/tvqdoc: all checks passed"
