#!/usr/bin/env bash
# tvqimg date and rating on files whose EXIF dates and XMP ratings exiftool wrote or reads: the
# recording date as the camera's clock, its absence, the ratings written and read back, the
# formats refused, and damaged files.
# usage: tvqimg-dates.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work dates
cd "$work" || exit 1
# The dates are the camera's clock whatever the zone.
export TZ=Pacific/Kiritimati
# A private home: a refused rating's box goes to the application log there.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

"$convert" -size 16x16 gradient:red-blue -quality 90 plain.jpg
"$convert" -size 16x16 gradient:red-blue PNG24:plain.png
cp plain.jpg dated.jpg
exiftool -q -overwrite_original '-DateTimeOriginal=2021:07:04 18:30:05' '-ModifyDate=2019:01:02 03:04:05' dated.jpg
cp plain.jpg modified.jpg
exiftool -q -overwrite_original '-ModifyDate=2019:01:02 03:04:05' modified.jpg
exiftool -q -q -o dated.png '-EXIF:DateTimeOriginal=2021:07:04 18:30:05' plain.png
cp dated.jpg dated.gif
head -c 200 dated.jpg > cut.jpg
for f in plain.jpg plain.png; do cp "$f" "rated.${f##*.}"; done
cp plain.jpg rated-one.jpg
printf 'G%187s' '' > clip.mts

expect_date() { # name date
  succeeds "date $1" && [ "$(out_of "date $1")" = "$2" ] || fail "date of $1: $(out_of "date $1")"
}
for f in dated.jpg modified.jpg dated.png; do queue "date $f" date "$f"; done
after expect_date dated.jpg "2021:07:04 18:30:05"
after expect_date modified.jpg "2019:01:02 03:04:05"
after expect_date dated.png "2021:07:04 18:30:05"
for f in plain.jpg plain.png dated.gif missing.jpg; do
  queue "date $f" date "$f"
  after expect_status "date $f" 1 "date of $f without a recording date"
done
queue "date cut.jpg" date cut.jpg
after ends_with_result "date cut.jpg" "date of a cut file"
# Several files: a line for each dated one, naming it; the undated one makes the status 1.
queue "date several" date dated.jpg plain.jpg dated.png
after expect_status "date several" 1 "several dates with an undated file"
expect_named_dates() {
  [ "$(out_of "date several")" = "$(printf 'dated.jpg\t2021:07:04 18:30:05\ndated.png\t2021:07:04 18:30:05')" ] ||
    fail "dates of several files: $(out_of "date several")"
}
after expect_named_dates

queue "write rated.jpg" rating rated.jpg 5
queue "write rated.png" rating rated.png 3
queue "write rated-one.jpg" rating rated-one.jpg 1
queue "write clip.mts" rating clip.mts 2
queue "write six" rating rated.jpg 6
for f in rated.jpg rated.png rated-one.jpg; do after succeeds "write $f"; done
after expect_status "write clip.mts" 1 "a rating written to an MTS video"
after expect_status "write six" 2 "six stars"
run_queued

# xmp:Rating and Microsoft's percentage as exiftool reads them.
ratings_of() { exiftool -f -s3 -n -XMP-xmp:Rating -XMP-microsoft:RatingPercent "$1" | tr '\n' ' '; }
[ "$(ratings_of rated.jpg)" = "5 99 " ] || fail "ratings of rated.jpg: $(ratings_of rated.jpg)"
[ "$(ratings_of rated-one.jpg)" = "1 0 " ] || fail "ratings of rated-one.jpg: $(ratings_of rated-one.jpg)"
[ "$(ratings_of rated.png)" = "3 - " ] || fail "ratings of rated.png: $(ratings_of rated.png)"
cmp -s clip.mts <(printf 'G%187s' '') || fail "the MTS video changed"
exiftool -q -overwrite_original -XMP-xmp:Rating=4 plain.jpg
expect_rating() { # name rating
  succeeds "read $1" && [ "$(out_of "read $1")" = "$2" ] || fail "rating of $1: $(out_of "read $1")"
}
for f in rated.jpg rated.png plain.jpg plain.png clip.mts cut.jpg; do queue "read $f" rating "$f"; done
after expect_rating rated.jpg 5
after expect_rating rated.png 3
after expect_rating plain.jpg 4
after expect_rating plain.png 0
after expect_rating clip.mts 0
after expect_rating cut.jpg 0
run_queued

[ $failures -eq 0 ] && echo "tvqimg date and rating checks passed"
exit $((failures > 0))
