#!/usr/bin/env bash
# tvqimg on JPEG 2000 files made here by opj_compress (checked against opj_decompress's decoding),
# SVG documents (against rsvg-convert's rendering), MNG and JNG files of ImageMagick, and the
# reference tools on the JPEG 2000, MNG and JNG files tvqimg writes.
# usage: tvqimg-jp2-svg-mng.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
for needed in opj_compress opj_decompress rsvg-convert pngcheck; do
  if ! command -v "$needed" > /dev/null; then
    echo "$needed is not installed (scripts/install-deps.sh)"
    exit 0
  fi
done
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work jp2svgmng
cd "$work" || exit 1

# RGB samples of a PAM file (alpha dropped) or of a picture as ImageMagick decodes it, as hex.
rgb_of() {
  case "$1" in
    *.pam) perl -e 'local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
                    $d =~ /DEPTH (\d)\n.*?ENDHDR\n/s or die; my $n = $1; my $s = substr($d, $+[0]);
                    $s =~ s/(...)./$1/gs if $n == 4; print unpack("H*", $s), "\n"' "$1" ;;
    *) once magick_hex rgb "$1" ;;
  esac
}

# JPEG 2000: a lossless codestream and a JP2 decode as opj_decompress decodes them; tvqimg's own
# JP2 file is read by opj_decompress with the source's pixels.
"$convert" -size 64x48 gradient:yellow-navy -depth 8 PPM:src.ppm
"$convert" src.ppm -type TrueColor BMP3:src.bmp
opj_compress -i src.ppm -o src.j2k > /dev/null || fail "opj_compress j2k"
opj_compress -i src.ppm -o src.jp2 > /dev/null || fail "opj_compress jp2"
for file in src.j2k src.jp2; do
  opj_decompress -i "$file" -o "$file.ref.ppm" > /dev/null || fail "opj_decompress $file"
  queue "info $file" info "$file"
  queue "decode $file" decode "$file" "$file.pam"
done
queue "convert to JP2" convert src.bmp out.jp2

# SVG: a full load renders 3840 wide, a thumbnail 500 wide as rsvg-convert renders it (but for a
# few edge pixels, which the two smooth a little differently).
cat > doc.svg << 'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="#2468ac"/><circle cx="50" cy="25" r="20" fill="#fc0"/></svg>
SVG
rsvg-convert -w 500 -h 250 doc.svg -o thumb-ref.png || fail "rsvg-convert"
queue "info svg" info doc.svg
queue "decode SVG thumbnail" decode doc.svg thumb.pam --thumbnail

# MNG: ImageMagick's animation gives its frames and delays; a GIF animation converted to MNG
# passes pngcheck and reads back with the same frames.
for i in 1 2 3; do
  "$convert" -size 16x10 xc:"rgb($((i * 70)),20,200)" PNG24:f$i.png
done
"$convert" -delay 25 f1.png f2.png f3.png anim.mng || fail "ImageMagick MNG"
"$convert" -delay 20 f1.png f2.png f3.png +map anim.gif || fail "ImageMagick GIF"
mkdir frames
queue "info mng" info anim.mng
queue "frames mng" frames anim.mng frames
queue "convert GIF to MNG" convert anim.gif anim-out.mng
queue "info of our MNG" info anim-out.mng

# JNG: ImageMagick's file loads; ours passes pngcheck and ImageMagick reads it.
"$convert" rose: rose.jng || fail "ImageMagick JNG"
queue "info jng" info rose.jng
queue "convert to JNG" convert rose.jng out.jng
run_queued

for file in src.j2k src.jp2; do
  out_of "info $file" | grep -q "result=0 type=19 width=64 height=48 bpp=24" || fail "info of $file"
  succeeds "decode $file"
  [ "$(rgb_of "$file.pam")" = "$(rgb_of "$file.ref.ppm")" ] || fail "$file differs from opj_decompress's decoding"
done
succeeds "convert to JP2"
opj_decompress -i out.jp2 -o out.ppm > /dev/null || fail "opj_decompress refuses our JP2"
[ "$(rgb_of out.ppm)" = "$(rgb_of src.ppm)" ] || fail "our lossless JP2 differs from its source"

out_of "info svg" | grep -q "result=0 type=59 width=3840 height=1920 bpp=32" || fail "info of an SVG"
succeeds "decode SVG thumbnail"
"$convert" thumb.pam -depth 8 rgba:thumb.rgba && "$convert" thumb-ref.png -depth 8 rgba:thumb-ref.rgba
perl -e 'local $/; my @d = map { open my $f, "<:raw", $_ or die; scalar <$f> } @ARGV; length($d[0]) == length($d[1]) or exit 1;
         my $n = 0; for my $i (0 .. length($d[0]) - 1) { $n++ if abs(ord(substr($d[0], $i, 1)) - ord(substr($d[1], $i, 1))) > 8 }
         exit($n * 200 > length($d[0]))' thumb.rgba thumb-ref.rgba || fail "SVG thumbnail differs from rsvg-convert's"

out_of "info mng" | grep -q "result=0 type=23 width=16 height=10 bpp=24 pages=3" || fail "info of an MNG"
[ "$(out_of "frames mng" | grep -c 'delay=250')" -ge 2 ] || fail "MNG frames and delays"
for i in 1 2 3; do
  [ "$(rgb_of frames/00$((i - 1)).pam)" = "$(rgb_of f$i.png)" ] || fail "MNG frame $i differs"
done
succeeds "convert GIF to MNG"
pngcheck anim-out.mng > /dev/null || fail "pngcheck refuses our MNG"
out_of "info of our MNG" | grep -q "pages=3" || fail "our MNG lost frames"

out_of "info jng" | grep -q "result=0 type=17 width=70 height=46 bpp=24" || fail "info of a JNG"
succeeds "convert to JNG"
pngcheck out.jng > /dev/null || fail "pngcheck refuses our JNG"
[ "$("$convert" out.jng -format '%wx%h' info:)" = "70x46" ] || fail "ImageMagick cannot read our JNG"

[ $failures -eq 0 ] && echo "tvqimg JPEG 2000, SVG, MNG and JNG checks passed"
exit $((failures > 0))
