#!/usr/bin/env bash
# tvqimg on the legacy raster formats: files made here by netpbm and ImageMagick, and ours
# written by tvqimg for them to read.
# usage: tvqimg-legacy.sh path/to/tvqimg
set -u
tool=$1
convert=/usr/bin/convert
if [ ! -x "$convert" ] || [ ! -x /usr/bin/pnmtosgi ]; then
  echo "imagemagick or netpbm is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work legacy

ramp_ppm "$work/in.ppm"
rgb_of() { flat_rgb_of "$1"; }
# A queued decode that succeeds with the reference's pixels.
decodes_as() { # file reference
  queue "decode $1" decode "$1" "$1.pam"
  after succeeds "decode $1"
  after same_pixels "decode ${1##*/}" "$2" "$1.pam"
}
# Files of other programs, decoded to the same pixels; the named ones also by content.
decodes() { # file type bpp
  expect_info "$1" "result=0 type=$2 width=23 height=11 bpp=$3 pages=0"
  decodes_as "$1" "$work/in.ppm"
}
# Ours from the netpbm SGI file, read by ImageMagick.
writes() { # extension
  queue "convert to $1" convert "$work/np.sgi" "$work/ours.$1"
  after succeeds "convert to $1"
  after same_pixels "ours.$1" "$work/in.ppm" "$work/ours.$1"
}
# Cut files end with a result, never with a crash; named without an extension, so that only the
# content decides.
survives_cut() { # file
  local base=${1##*/} cut
  cut=$work/cut-${base//./-}
  head -c 300 "$1" > "$cut"
  queue "decode $cut" decode "$cut" "$cut.pam"
  after ends_with_result "decode $cut" "truncated $base"
}

/usr/bin/pnmtosgi -rle "$work/in.ppm" > "$work/np.sgi"
cp "$work/np.sgi" "$work/np-sgi.bin"
decodes "$work/np.sgi" 38 24
decodes "$work/np-sgi.bin" 38 24
writes sgi
survives_cut "$work/np.sgi"

/usr/bin/pnmtorast -rle "$work/in.ppm" > "$work/np.ras" 2> /dev/null
"$convert" "$work/in.ppm" "$work/im.ras"
cp "$work/np.ras" "$work/np-ras.bin"
# netpbm writes a picture of at most 256 colours with a colour map.
decodes "$work/np.ras" 35 8
decodes "$work/im.ras" 35 24
decodes "$work/np-ras.bin" 35 8
# ImageMagick reads coded 24-bit rows as red, green, blue: ours are read by netpbm.
queue "convert to ras" convert "$work/np.sgi" "$work/ours.ras"
read_ours_ras() {
  succeeds "convert to ras"
  /usr/bin/rasttopnm "$work/ours.ras" > "$work/ours-ras.ppm" 2> /dev/null
  same_pixels "ours.ras" "$work/in.ppm" "$work/ours-ras.ppm"
}
after read_ours_ras
survives_cut "$work/np.ras"

# Radiance pictures come out through the display gamma: only the sizes and the content test.
"$convert" "$work/in.ppm" "$work/im.hdr"
cp "$work/im.hdr" "$work/im-hdr.bin"
expect_info "$work/im.hdr" "result=0 type=13 width=23 height=11 bpp=24 pages=0"
expect_info "$work/im-hdr.bin" "result=0 type=13 width=23 height=11 bpp=24 pages=0"
survives_cut "$work/im.hdr"

# A float map of netpbm: tone-mapped, so only the sizes and the content test.
/usr/bin/pamtopfm "$work/in.ppm" > "$work/np.pfm"
cp "$work/np.pfm" "$work/np-pfm.bin"
expect_info "$work/np.pfm" "result=0 type=47 width=23 height=11 bpp=24 pages=0"
expect_info "$work/np-pfm.bin" "result=0 type=47 width=23 height=11 bpp=24 pages=0"
survives_cut "$work/np.pfm"
# PIX: ours read back (ImageMagick's reader takes no file here).
queue "convert to pix" convert "$work/np.sgi" "$work/ours.pix"
after succeeds "convert to pix"
decodes_as "$work/ours.pix" "$work/in.ppm"

# Bitmaps of netpbm (known by their extensions only), a slow-scan frame of ImageMagick.
perl -e 'print "P1\n23 11\n"; for my $y (0 .. 10) { print join(" ", map { ($_ * $y) % 3 ? 1 : 0 } 0 .. 22), "\n" }' \
  > "$work/in.pbm"
/usr/bin/pbmtowbmp "$work/in.pbm" > "$work/np.wbmp"
/usr/bin/pbmtoxbm "$work/in.pbm" > "$work/np.xbm"
for name in np.wbmp np.xbm; do
  decodes_as "$work/$name" "$work/in.pbm"
  survives_cut "$work/$name"
done
"$convert" "$work/in.ppm" -resize '256x240!' "$work/im.hrz"
expect_info "$work/im.hrz" "result=0 type=14 width=256 height=240 bpp=24 pages=0"
survives_cut "$work/im.hrz"

# ILBM of netpbm, by extension and by content.
/usr/bin/ppmtoilbm -24force "$work/in.ppm" > "$work/np.iff" 2> /dev/null
cp "$work/np.iff" "$work/np-iff.bin"
decodes "$work/np.iff" 16 24
decodes "$work/np-iff.bin" 16 24
survives_cut "$work/np.iff"

# JPP: the entropy-coded data of a baseline JPEG of the picture upside down, as djpeg decodes it.
"$convert" "$work/in.ppm" -flip "$work/flipped.ppm"
/usr/bin/cjpeg -baseline -quality 80 "$work/flipped.ppm" > "$work/flipped.jpg"
perl -e 'local $/; binmode STDIN; binmode STDOUT; my $d = <STDIN>; my $i = 2;
  while (1) { my $m = ord(substr($d, $i + 1, 1)); $i += 2 + unpack("n", substr($d, $i + 2, 2)); last if $m == 0xDA }
  my $e = substr($d, $i); $e =~ s/\xFF\xD9.*//s; $e =~ s/\xFF\x00/\xFF/g; print pack("vvv", 23, 11, 80), $e' \
  < "$work/flipped.jpg" > "$work/in.jpp"
JSIMD_FORCENONE=1 /usr/bin/djpeg -dct fast -nosmooth -ppm "$work/flipped.jpg" | "$convert" - -flip "$work/djpeg.ppm"
expect_info "$work/in.jpp" "result=0 type=20 width=23 height=11 bpp=24 pages=0"
decodes_as "$work/in.jpp" "$work/djpeg.ppm"
survives_cut "$work/in.jpp"

# Small rasters: GEM of netpbm (its pixel size set to the 85 micrometres that mark GEM files
# here), MSP of Pillow, PICT with a JPEG stream of ImageMagick, a CUT file of ours.
/usr/bin/pbmtogem "$work/in.pbm" | perl -e 'local $/; binmode STDIN; binmode STDOUT; my $d = <STDIN>;
  substr($d, 8, 4) = "\x00\x55\x00\x55"; print $d' > "$work/np.gem"
cp "$work/np.gem" "$work/np-gem.bin"
for name in np.gem np-gem.bin; do
  expect_info "$work/$name" "result=0 type=11 width=23 height=11 bpp=1 pages=0"
  decodes_as "$work/$name" "$work/in.pbm"
done
survives_cut "$work/np.gem"
if /usr/bin/python3 -c 'import PIL' 2> /dev/null; then
  /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' \
    "$work/in.pbm" "$work/pil.msp"
  expect_info "$work/pil.msp" "result=0 type=25 width=23 height=11 bpp=1 pages=0"
  decodes_as "$work/pil.msp" "$work/in.pbm"
fi
"$convert" "$work/in.ppm" -compress JPEG "$work/im.pct"
expect_info "$work/im.pct" "result=0 type=27 width=23 height=11 bpp=24 pages=0"
decodes_as "$work/im.pct" "$work/im.pct"
printf '\003\000\001\000\000\000\003\000\203\011\000' > "$work/ours.cut"
expect_info "$work/ours.cut" "result=0 type=5 width=3 height=1 bpp=8 pages=0"

# MacPaint of netpbm against netpbm's own reading; PPP of ours read back; an RLA file of ours.
/usr/bin/pbmtomacp "$work/in.pbm" > "$work/np.mac" 2> /dev/null
/usr/bin/macptopbm "$work/np.mac" > "$work/np-mac.pbm" 2> /dev/null
expect_info "$work/np.mac" "result=0 type=22 width=576 height=720 bpp=1 pages=0"
decodes_as "$work/np.mac" "$work/np-mac.pbm"
survives_cut "$work/np.mac"
queue "convert to ppp" convert "$work/np.sgi" "$work/ours.ppp"
after succeeds "convert to ppp"
decodes_as "$work/ours.ppp" "$work/in.ppm"
perl -e 'binmode STDOUT; my $h = "\0" x 8 . pack("n4", 0, 1, 0, 0) . pack("n4", 0, 0, 3, 0);
  $h .= "\0" x (658 - length $h); $h .= pack("n", 8); $h .= "\0" x (740 - length $h);
  print $h, pack("N", 744), map { pack("n", 2) . pack("C2", 1, $_) } (10, 20, 30)' > "$work/ours.rla"
expect_info "$work/ours.rla" "result=0 type=37 width=2 height=1 bpp=24 pages=0"

# A PhotoCD pack of ImageMagick: its Base picture, by extension and by content.
"$convert" "$work/in.ppm" "$work/im.pcd"
cp "$work/im.pcd" "$work/im-pcd.bin"
head -c 200000 "$work/im.pcd" > "$work/cut.pcd"
expect_info "$work/im.pcd" "result=0 type=26 width=768 height=512 bpp=24 pages=0"
expect_info "$work/im-pcd.bin" "result=0 type=26 width=768 height=512 bpp=24 pages=0"
queue "decode im.pcd" decode "$work/im.pcd" "$work/im.pcd.pam"
after succeeds "decode im.pcd"
expect_info "$work/cut.pcd" "result=0 type=26 width=768 height=512 bpp=24 pages=0"
run_queued

# Our PPP file by content, and cut: made from what the first run wrote.
cp "$work/ours.ppp" "$work/ours-ppp.bin"
expect_info "$work/ours-ppp.bin" "result=0 type=32 width=23 height=11 bpp=24 pages=0"
survives_cut "$work/ours.ppp"
run_queued

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvqimg legacy format checks passed"
