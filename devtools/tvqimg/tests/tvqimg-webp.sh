#!/usr/bin/env bash
# tvqimg on WebP files made here by cwebp and img2webp, checked against dwebp's decoding, and the
# reference tools on the WebP files tvqimg writes.
# usage: tvqimg-webp.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
for needed in cwebp dwebp img2webp webpmux exiftool; do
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
start_work webp

# The RGB samples of a PAM file (alpha dropped) or of a picture as ImageMagick decodes it, as hex;
# rgba_of keeps the alpha samples.
rgb_of() {
  case "$1" in
    *.pam) perl -e 'local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
                    $d =~ /DEPTH (\d)\n.*?ENDHDR\n/s or die; my $n = $1; my $s = substr($d, $+[0]);
                    $s =~ s/(...)./$1/gs if $n == 4; print unpack("H*", $s), "\n"' "$1" ;;
    *) once magick_hex rgb "$1" ;;
  esac
}
rgba_of() {
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) once magick_hex rgba "$1" ;;
  esac
}

cd "$work" || exit 1
"$convert" -size 30x20 gradient:yellow-navy -depth 8 PNG24:still.png
"$convert" -size 30x20 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 4,4 20,12' \
  -fill lime -draw 'rectangle 0,0 3,3' PNG32:alpha.png
for i in 1 2 3; do
  "$convert" -size 30x20 xc:red -fill "rgb($((i * 60)),200,10)" -draw "circle $((i * 8)),10 $((i * 8)),3" \
    PNG24:f$i.png
done
cwebp -quiet -lossless still.png -o still.webp || fail "cwebp still"
cwebp -quiet -lossless -exact alpha.png -o alpha.webp || fail "cwebp alpha"
img2webp -loop 0 -lossless -d 200 f1.png f2.png f3.png -o anim.webp > /dev/null 2>&1 || fail "img2webp"
dwebp -quiet still.webp -pam -o still-ref.pam || fail "dwebp still"
dwebp -quiet alpha.webp -pam -o alpha-ref.pam || fail "dwebp alpha"
mkdir frames

queue "info still" info still.webp
queue "info alpha" info alpha.webp
queue "decode still" decode still.webp still.pam
queue "decode alpha" decode alpha.webp alpha.pam
queue "info animation" info anim.webp
queue frames frames anim.webp frames
queue "decode first frame" decode anim.webp first.pam --first-frame
queue "convert still" convert still.png out.webp
queue "convert alpha" convert alpha.png alpha-out.webp
queue "convert lossy" convert still.png lossy.webp --quality 80
run_queued

# Lossless stills decode as dwebp decodes them; with alpha the PAM files are the same byte for byte.
out_of "info still" | grep -q "result=0 type=55 width=30 height=20 bpp=24" || fail "info of a still WebP"
out_of "info alpha" | grep -q "result=0 type=55 width=30 height=20 bpp=32" || fail "info of a WebP with alpha"
succeeds "decode still"
[ "$(rgb_of still.pam)" = "$(rgb_of still-ref.pam)" ] || fail "still pixels differ from dwebp's"
[ "$(rgb_of still.pam)" = "$(rgb_of still.png)" ] || fail "still pixels differ from the source"
succeeds "decode alpha"
cmp -s alpha.pam alpha-ref.pam || fail "alpha pixels differ from dwebp's"

# The animation lists its frames with the delays img2webp wrote; each frame is its source.
out_of "info animation" | grep -q "result=0 type=55 width=30 height=20 bpp=32 pages=3" || fail "info of an animation"
[ "$(out_of frames | grep -c 'delay=200')" = 3 ] || fail "frames and delays"
for i in 1 2 3; do
  frame="frames/00$((i - 1)).pam"
  [ -f "$frame" ] || { fail "frame $i missing"; continue; }
  [ "$(rgba_of "$frame")" = "$(rgba_of f$i.png)" ] || fail "frame $i differs"
done
succeeds "decode first frame"
[ "$(rgba_of first.pam)" = "$(rgba_of f1.png)" ] || fail "first frame differs"

# Written as WebP (lossless by default, lossy with a quality), webpmux and dwebp take the files;
# lossless ones hold the source's pixels, and every one its EXIF chunk with the writer's banner.
succeeds "convert still"
succeeds "convert alpha"
succeeds "convert lossy"
written=(out.webp alpha-out.webp lossy.webp)
for file in "${written[@]}"; do
  webpmux -info "$file" > "$file.info" || { fail "webpmux refuses $file"; continue; }
  grep -q "Canvas size: 30 x 20" "$file.info" || fail "canvas of $file"
  grep -q "EXIF" "$file.info" || fail "no EXIF chunk in $file"
  dwebp -quiet "$file" -pam -o "$file.pam" || fail "dwebp refuses $file"
done
# One exiftool run reads the three files' banners, a line each ("-" for none).
mapfile -t software < <(exiftool -T -Software "${written[@]}")
for i in "${!written[@]}"; do
  [ "${software[$i]:-}" = "NImageFileWEBP 1.1.0" ] || fail "software of ${written[$i]}: ${software[$i]:-}"
done
grep -q "transparency" alpha-out.webp.info || fail "alpha-out.webp lost its alpha"
[ "$(rgb_of out.webp.pam)" = "$(rgb_of still.png)" ] || fail "lossless copy differs"
[ "$(rgba_of alpha-out.webp.pam)" = "$(rgba_of alpha-ref.pam)" ] || fail "lossless copy with alpha differs"
[ "$(wc -c < lossy.webp.pam)" = "$(wc -c < out.webp.pam)" ] || fail "size of the lossy picture"

[ $failures -eq 0 ] && echo "tvqimg WebP checks passed"
exit $((failures > 0))
