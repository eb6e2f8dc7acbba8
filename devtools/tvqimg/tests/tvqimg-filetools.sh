#!/usr/bin/env bash
# tvqimg jpeg-clean, jpeg-transform, rename-pattern, rename and file-date: the JPEGs made here
# (markers by exiftool) cleaned and turned byte for byte as jpegtran does, the patterns' names with
# the default switches, renames that refuse to leave the folder, and dates in the Berlin zone.
# usage: tvqimg-filetools.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || ! command -v jpegtran > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool, jpegtran or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work filetools
cd "$work" || exit 1
export TZ=Europe/Berlin
# A private home: the stored switches are the defaults.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

"$convert" -size 37x29 gradient:red-blue -sampling-factor 2x2 -quality 85 base.jpg
exiftool -q -overwrite_original -Make=Testmaker -Orientation#=6 -GPSLatitude=52.5 -GPSLatitudeRef=N \
  -XMP-dc:Title=Holiday -Comment='a comment' base.jpg
for name in clean-in-place transform-in-place exif-in-place gps cut; do cp base.jpg "$name.jpg"; done
head -c 500 base.jpg > cut.jpg
cp cut.jpg cut-kept.jpg
mkdir ren && for f in a b c; do echo "$f" > "ren/$f.jpg"; done
mkdir refuse && echo a > refuse/a.jpg
"$convert" -size 8x8 xc:gray winter.jpg
cp winter.jpg summer.jpg

queue "clean optimise" jpeg-clean base.jpg clean-optimise.jpg --optimize --trim --copy 2
queue "clean none" jpeg-clean base.jpg clean-none.jpg --progressive --gray --copy 0
queue "clean icc" jpeg-clean base.jpg clean-icc.jpg --copy 4
queue "clean in place" jpeg-clean clean-in-place.jpg --optimize --copy 1
queue "clean gps" jpeg-clean gps.jpg --optimize --copy 2 --remove-gps
queue "clean cut" jpeg-clean cut.jpg --optimize
for code in 1 2 3 4 5 6 7; do queue "transform $code" jpeg-transform base.jpg "t$code.jpg" "$code"; done
queue "transform in place" jpeg-transform transform-in-place.jpg 7
queue "transform exif" jpeg-transform exif-in-place.jpg 8
queue "transform cut" jpeg-transform cut.jpg 5
queue "pattern photo" rename-pattern "IMG_0012 [copy].JPG" "Photo ### - *" --counter 5
queue "pattern date" rename-pattern a.jpg '$D' --date "2024-05-17 08:09:10"
queue "pattern dotdot" rename-pattern a.jpg "../x*"
queue "rename" rename "n## *" --start 9 ren/a.jpg ren/b.jpg
queue "rename refused" rename "a/b" refuse/a.jpg
queue "date winter" file-date --custom "2024-02-29 23:59:30" --exif --modified winter.jpg
queue "date summer" file-date --custom "2024-07-01 12:00:00" --modified summer.jpg
queue "date creation only" file-date --from modified --creation summer.jpg
run_queued

same_as_jpegtran() { # file switches...
  local file=$1; shift
  jpegtran "$@" base.jpg > ref.jpg
  cmp -s "$file" ref.jpg || fail "$file differs from jpegtran $*"
}
for name in "clean optimise" "clean none" "clean icc" "clean in place" "clean gps"; do succeeds "$name"; done
same_as_jpegtran clean-optimise.jpg -optimize -trim -copy all
same_as_jpegtran clean-none.jpg -progressive -grayscale -copy none
same_as_jpegtran clean-icc.jpg -copy icc
same_as_jpegtran clean-in-place.jpg -optimize -copy comments
[ "$(exiftool -s3 -GPSLatitude -Software -Title gps.jpg | tr '\n' ' ')" = "Orvanta Vistrel Quelt 27.0.3 Holiday " ] ||
  fail "GPS removal: $(exiftool -s3 -GPSLatitude -Software -Title gps.jpg)"
expect_status "clean cut" 1 "cleaning a cut file"
expect_status "transform cut" 1 "turning a cut file"
cmp -s cut.jpg cut-kept.jpg || fail "the cut file changed"
switches=(x "-flip horizontal" "-flip vertical" -transpose -transverse "-rotate 90" "-rotate 180" "-rotate 270")
for code in 1 2 3 4 5 6 7; do
  succeeds "transform $code" && same_as_jpegtran "t$code.jpg" -copy all -optimize -trim ${switches[$code]}
done
succeeds "transform in place"
[ "$(exiftool -s3 -n -Orientation -ImageWidth transform-in-place.jpg | tr '\n' ' ')" = "1 29 " ] ||
  fail "turned in place: $(exiftool -s3 -n -Orientation -ImageWidth transform-in-place.jpg)"
succeeds "transform exif"
[ "$(exiftool -s3 -n -Orientation -ImageWidth -Make exif-in-place.jpg | tr '\n' ' ')" = "1 16 Testmaker " ] ||
  fail "turned by EXIF: $(exiftool -s3 -n -Orientation -ImageWidth -Make exif-in-place.jpg)"
[ "$(out_of "pattern photo")" = "Photo 005 - IMG 0012 .JPG" ] || fail "pattern: $(out_of "pattern photo")"
[ "$(out_of "pattern date")" = "2024-05-17.jpg" ] || fail "date pattern: $(out_of "pattern date")"
expect_status "pattern dotdot" 1 "a pattern that leaves the folder"
succeeds rename && [ -f "ren/n09 a.jpg" ] && [ -f "ren/n10 b.jpg" ] && [ -f ren/c.jpg ] ||
  fail "renamed: $(ls ren | tr '\n' ' ')"
expect_status "rename refused" 1 "a name with a separator"
[ -f refuse/a.jpg ] && [ ! -e refuse/a ] || fail "a refused rename moved the file"
succeeds "date winter" && [ "$(exiftool -s3 -DateTimeOriginal winter.jpg)" = "2024:02:29 23:59:30" ] ||
  fail "winter EXIF date: $(exiftool -s3 -DateTimeOriginal winter.jpg)"
[ "$(date -u -r winter.jpg '+%F %T')" = "2024-02-29 22:59:30" ] || fail "winter time: $(date -u -r winter.jpg)"
succeeds "date summer" && [ "$(date -u -r summer.jpg '+%F %T')" = "2024-07-01 10:00:00" ] ||
  fail "summer time: $(date -u -r summer.jpg)"
expect_status "date creation only" 1 "only the creation time"

[ $failures -eq 0 ] && echo "tvqimg lossless JPEG, rename and file date checks passed"
exit $((failures > 0))
