#!/usr/bin/env bash
# tvqimg on BMP and GIF files made here by ImageMagick, and ImageMagick on what tvqimg writes.
# usage: tvqimg-gifbmp.sh path/to/tvqimg
set -u
tool=$1
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work gifbmp

# The RGB samples of any picture as ImageMagick decodes it, or of a PAM file, as hex.
rgb_of() {
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) "$convert" "$1" -depth 8 rgb:- | hex_of ;;
  esac
}

pattern_ppm 37 21 0 "$work/f0.ppm"
pattern_ppm 37 21 1 "$work/f1.ppm"
pattern_ppm 37 21 2 "$work/f2.ppm"
"$convert" "$work/f0.ppm" BMP3:"$work/true.bmp"
"$convert" "$work/f0.ppm" -type Palette -compress RLE BMP3:"$work/rle.bmp"
"$convert" "$work/f0.ppm" "$work/one.gif"
"$convert" -delay 12 -dispose None "$work/f0.ppm" "$work/f1.ppm" "$work/f2.ppm" "$work/anim.gif"

# info
line=$("$tool" info "$work/true.bmp")
[ "$line" = "result=0 type=2 width=37 height=21 bpp=24 pages=0" ] || fail "info bmp: $line"
line=$("$tool" info "$work/rle.bmp")
[ "$line" = "result=0 type=2 width=37 height=21 bpp=8 pages=0" ] || fail "info rle bmp: $line"
line=$("$tool" info "$work/one.gif")
[ "$line" = "result=0 type=12 width=37 height=21 bpp=8 pages=1" ] || fail "info gif: $line"
line=$("$tool" info "$work/anim.gif")
[ "$line" = "result=0 type=12 width=37 height=21 bpp=24 pages=3" ] || fail "info animation: $line"
cp "$work/one.gif" "$work/named-wrongly.bmp"
line=$("$tool" info "$work/named-wrongly.bmp")
[ "$line" = "result=0 type=12 width=37 height=21 bpp=8 pages=1" ] || fail "info of a GIF named .bmp: $line"

# decode
for name in true.bmp rle.bmp one.gif; do
  "$tool" decode "$work/$name" "$work/$name.pam" || fail "decode $name"
  same_pixels "decode $name" "$work/f0.ppm" "$work/$name.pam"
done

# a palette picture with a transparent index keeps it as alpha
"$convert" -size 2x1 xc:red xc:none +append "$work/keyed.gif"
"$tool" decode "$work/keyed.gif" "$work/keyed.pam" || fail "decode keyed gif"
grep -aq "TUPLTYPE RGB_ALPHA" "$work/keyed.pam" || fail "keyed gif: written without alpha"
alpha=$(pam_samples "$work/keyed.pam" | perl -ne 'chomp; print join(",", map { substr($_, 6, 2) } unpack("(A8)*", $_))')
[ "$alpha" = "ff,ff,00,00" ] || fail "keyed gif alpha: $alpha"

# frames of the animation
mkdir "$work/frames"
out=$("$tool" frames "$work/anim.gif" "$work/frames") || fail "frames"
[ "$out" = "$(printf 'frame=0 delay=12\nframe=1 delay=12\nframe=2 delay=12')" ] || fail "frames output: $out"
for k in 0 1 2; do
  same_pixels "frame $k" "$work/f$k.ppm" "$work/frames/00$k.pam"
done
"$tool" decode "$work/anim.gif" "$work/thumb.pam" --thumbnail || fail "decode --thumbnail"
same_pixels "thumbnail" "$work/f0.ppm" "$work/thumb.pam"

# convert: our files as ImageMagick reads them
"$tool" convert "$work/rle.bmp" "$work/from-bmp.gif" || fail "convert bmp to gif"
same_pixels "bmp to gif" "$work/f0.ppm" "$work/from-bmp.gif"
"$tool" convert "$work/one.gif" "$work/from-gif.bmp" || fail "convert gif to bmp"
same_pixels "gif to bmp" "$work/f0.ppm" "$work/from-gif.bmp"
"$tool" convert "$work/true.bmp" "$work/copy.bmp" || fail "convert bmp to bmp"
same_pixels "bmp to bmp" "$work/f0.ppm" "$work/copy.bmp"

# damaged files end with a result, never with a crash
head -c $(( $(stat -c %s "$work/anim.gif") - 200 )) "$work/anim.gif" > "$work/cut.gif"
"$tool" decode "$work/cut.gif" "$work/cut.pam" || fail "truncated gif"
# a later frame wider than the reader decodes takes no page: its page is refused, not read past the strip
"$convert" -size 4100x2 xc:red xc:blue -delay 10 "$work/wide.gif"
line=$("$tool" info "$work/wide.gif")
case "$line" in
  "result=0 type=12 width=4100 height=2 bpp="*" pages=1") ;;
  *) fail "info wide gif: $line" ;;
esac
"$tool" decode "$work/wide.gif" "$work/wide.pam" --page 1 2> "$work/err" && fail "page 1 of the wide gif decoded"
grep -q "result=204" "$work/err" || fail "page 1 of the wide gif: $(head -c 300 "$work/err")"
head -c 200 "$work/true.bmp" > "$work/cut.bmp"
"$tool" decode "$work/cut.bmp" "$work/cutbmp.pam" || fail "truncated bmp"
printf 'BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\xff\x7f\x01\0\0\0\x01\0\x18\0' > "$work/huge.bmp"
"$tool" decode "$work/huge.bmp" "$work/huge.pam" 2> "$work/err" && fail "a huge bmp decoded"
grep -q "result=206" "$work/err" || fail "huge bmp: $(cat "$work/err")"

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvqimg BMP and GIF checks passed"
