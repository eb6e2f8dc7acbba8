#!/usr/bin/env bash
# tvqimg exif-set and iptc-add on JPEG files that exiftool reads back: the new entry or dataset,
# the file's times kept, and the failures (no JPEG, a cut file, a read-only file, wrong arguments)
# with exit 1 or 2 and the file unchanged.
# usage: tvqimg-metadata.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
if ! command -v exiftool > /dev/null || ! command -v cjpeg > /dev/null; then
  echo "exiftool or cjpeg is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work metadata
cd "$work" || exit 1

{ printf 'P6\n8 8\n255\n'; head -c 192 /dev/zero | tr '\0' '\200'; } > plain.ppm
cjpeg -quality 90 plain.ppm > plain.jpg
cp plain.jpg exif.jpg
cp plain.jpg iptc.jpg
exiftool -q -overwrite_original -IPTC:Keywords=one iptc.jpg
touch -d '2003-04-05 06:07:08 UTC' exif.jpg iptc.jpg
head -c 100 plain.jpg > cut.jpg
printf 'not a picture at all' > text.jpg
cp plain.jpg locked.jpg
chmod 0444 locked.jpg

queue artist exif-set exif.jpg 0 0x013B "Someone Else"
queue keyword iptc-add iptc.jpg 2 25 "Strand, Meer"
queue cut-exif exif-set cut.jpg 0 315 x
queue cut-iptc iptc-add cut.jpg 2 25 x
queue text-exif exif-set text.jpg 0 315 x
queue text-iptc iptc-add text.jpg 2 25 x
queue locked-exif exif-set locked.jpg 0 315 x
queue locked-iptc iptc-add locked.jpg 2 25 x
queue missing exif-set missing.jpg 0 315 x
queue bad-ifd exif-set plain.jpg 9 315 x
queue bad-record iptc-add plain.jpg 10 25 x
run_queued

# The listing of the file-information dialog, after the writes above.
cjpeg -quality 90 <(printf 'P6\n1200 4\n255\n'; head -c 14400 /dev/zero) > wide.jpg
exiftool -q -overwrite_original -Artist=Painter -XMP-xmp:Rating=4 wide.jpg
queue listing fileinfo wide.jpg
queue listing-iptc fileinfo iptc.jpg
queue listing-text fileinfo text.jpg
run_queued
succeeds listing
listing=$(out_of listing)
for row in $'Width of picture\t\t\t1200 Pixels\r' $'---------------- EXIF ----------------\t\r' \
           $'Artist:\t\t\t\t\tPainter\r' $'Rating:\t\t\t\t\t4\r' $'Aspect ratio\t\t\t\t300.00000000\r'; do
  grep -qxF -e "$row" <<< "$listing" || fail "the listing lacks \"$row\": $listing"
done
succeeds listing-iptc
grep -qF $'Keywords\t\t\t\tStrand, Meer' <<< "$(out_of listing-iptc)" || fail "IPTC listing: $(out_of listing-iptc)"
expect_status listing-text 1 "a file that is no picture is listed"

succeeds artist
[ "$(exiftool -s3 -Artist exif.jpg)" = "Someone Else" ] || fail "artist: $(exiftool -s3 -Artist exif.jpg)"
succeeds keyword
[ "$(exiftool -s3 -Keywords iptc.jpg)" = "one, Strand, Meer" ] || fail "keywords: $(exiftool -s3 -Keywords iptc.jpg)"
for f in exif.jpg iptc.jpg; do
  [ "$(date -u -r "$f" '+%F %T')" = "2003-04-05 06:07:08" ] || fail "$f lost its time: $(date -u -r "$f" '+%F %T')"
done
for name in cut-exif cut-iptc text-exif text-iptc locked-exif locked-iptc missing; do
  expect_status "$name" 1 "$name"
done
expect_status bad-ifd 2 "an IFD out of range"
expect_status bad-record 2 "a record out of range"
cmp -s cut.jpg <(head -c 100 plain.jpg) || fail "the cut file was changed"
[ "$(cat text.jpg)" = "not a picture at all" ] || fail "the text file was changed"
cmp -s locked.jpg plain.jpg || fail "the read-only file was changed"
[ ! -e missing.jpg ] || fail "a missing file was made"
[ "$(ls -A | grep -c '^\.')" = 0 ] || fail "a temporary was left: $(ls -A)"

[ $failures -eq 0 ] && echo "tvqimg metadata: all checks passed"
exit $((failures > 0))
