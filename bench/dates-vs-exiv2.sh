#!/usr/bin/env bash
# Recording dates of 5,000 JPEG files read by tvqimg beside exiv2 printing DateTimeOriginal of the
# same files: each reads every file's EXIF block anew (no cache), all files in one process, each
# tool given every file and printing a line per file. The files are camera-like
# 1600 x 1200 pictures with a full EXIF block, each with a date of its own, in a folder on a memory
# file system where there is one. Each side runs ROUNDS times, interleaved; the medians are compared.
#
# usage: bench/dates-vs-exiv2.sh [path/to/tvqimg]   (default: build/release/bin/tvqimg)
# Bar: at most as slow as exiv2 (1.0x).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/bin/tvqimg}
rounds=${ROUNDS:-5}
count=${COUNT:-5000}
[ -x "$tool" ] || { echo "no tvqimg at $tool (build it, or pass its path)"; exit 2; }
for needed in exiv2 exiftool convert; do
  command -v "$needed" > /dev/null || { echo "$needed missing: run scripts/install-deps.sh"; exit 2; }
done

. "$here/side-by-side.sh"
make_work dates

# One picture with the tags a camera writes, then copies whose dates differ (same length, patched
# in place).
convert -size 1600x1200 plasma:fractal -seed 7 -quality 90 "$work/camera.jpg"
exiftool -q -overwrite_original -Make=Camera -Model=Model -ExposureTime=1/250 -FNumber=2.8 -ISO=200 \
  -FocalLength=35 '-DateTimeOriginal=2021:07:04 18:30:05' '-CreateDate=2021:07:04 18:30:05' \
  '-ModifyDate=2021:07:05 09:00:00' -GPSLatitude=48.1 -GPSLongitude=11.5 "$work/camera.jpg"
mkdir "$work/files"
perl -e '
  my ($source, $folder, $count) = @ARGV; local $/; open my $in, "<:raw", $source or die; my $bytes = <$in>;
  for my $i (0 .. $count - 1) {
    my $date = sprintf("20%02d:%02d:%02d %02d:%02d:%02d", $i % 30, 1 + $i % 12, 1 + $i % 28, $i % 24, $i % 60,
                       ($i * 7) % 60);
    (my $copy = $bytes) =~ s/2021:07:04 18:30:05/$date/g;
    open my $out, ">:raw", sprintf("%s/%05d.jpg", $folder, $i) or die; print $out $copy; close $out }' \
  "$work/camera.jpg" "$work/files" "$count"
files=("$work/files"/*.jpg)

for ((i = 0; i < rounds; ++i)); do
  run exiv2 exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv "${files[@]}"
  run tvqimg "$tool" date "${files[@]}"
done

# Both read the same dates; each puts the file's name before its date when given several.
"$tool" date "${files[@]}" | cut -f2 > "$work/ours.txt"
exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv "${files[@]}" | sed 's/^.*  //' > "$work/exiv2.txt"
if ! cmp -s "$work/exiv2.txt" "$work/ours.txt"; then
  echo "the dates differ:"; diff "$work/exiv2.txt" "$work/ours.txt" | head -5; exit 1
fi

echo "$count JPEG files of $(stat -c %s "${files[0]}") bytes, $rounds rounds, in $base"
compare "dates vs exiv2" tvqimg exiv2 1.0
exit $status
