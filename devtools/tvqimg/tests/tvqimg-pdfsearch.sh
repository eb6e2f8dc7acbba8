#!/usr/bin/env bash
# tvqimg pdf and metasearch: three JPEGs and an MP3 make three pages, an unwritable target fails;
# a word in a file's EXIF is found case-insensitively, another is not.
# usage: tvqimg-pdfsearch.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work pdfsearch
cd "$work" || exit 1
if ! command -v pdfinfo > /dev/null || ! command -v exiftool > /dev/null; then
  echo "skipped: pdfinfo or exiftool missing"
  exit 0
fi
{ printf 'P6\n8 6\n255\n'; head -c 144 /dev/zero | tr '\0' '\200'; } > in.ppm
for name in a b c; do
  cjpeg -quality 90 in.ppm > "$name.jpg" || fail "cjpeg $name.jpg"
done
printf 'ID3 not really a song' > d.mp3
"$tool" pdf out.pdf a.jpg d.mp3 b.jpg c.jpg || fail "pdf of three JPEGs and an MP3"
pages=$(pdfinfo out.pdf 2> /dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 3 ] || fail "pdf pages: '$pages', expected 3"
if "$tool" pdf missing-folder/out.pdf a.jpg 2> /dev/null; then fail "an unwritable target succeeded"; fi
[ -e missing-folder/out.pdf ] && fail "an unwritable target was written"
exiftool -q -overwrite_original -Make=Canon a.jpg
"$tool" metasearch a.jpg canon || fail "metasearch canon in Make=Canon"
if "$tool" metasearch a.jpg nikon; then fail "metasearch nikon matched"; fi
[ $failures -eq 0 ] || exit 1
echo "pdf and metasearch: all checks passed"
