#!/usr/bin/env bash
# tvqimg calendar, collage, contact-sheet and slideshow: the calendar's page names and sizes (read back
# with identify), its PDF's page count (pdfinfo), the collage's page and document, the slideshow's
# video and sound (ffprobe), and the errors of a missing picture, a taken name, a machine without
# printer and a burn without recorder.
# usage: tvqimg-creative.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v pdfinfo > /dev/null || [ ! -x "$convert" ]; then
  echo "pdfinfo or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work creative
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
# No print server: the contact sheet finds no printer.
export CUPS_SERVER=$work/no-cups.sock
mkdir -p "$HOME" "$TMPDIR" out taken
"$convert" -size 90x60 gradient:red-blue a.png
"$convert" -size 60x90 gradient:green-yellow -quality 90 b.jpg
echo "not a picture" > broken.png
touch "taken/t - 2027 01.png"

queue "months" calendar --dpi 72 --start 2027-11 out/cal.png a.png b.jpg a.png
queue "year" calendar --style 3 --dpi 0 --start 2027-01 out/year.png a.png b.jpg
queue "pdf" calendar --style 1 --dpi 50 --pdf out/cal.pdf a.png b.jpg broken.png
queue "taken" calendar --dpi 72 --start 2027-01 taken/t.png a.png
queue "collage" collage --seed 7 --dpi 40 out/c.png a.png b.jpg
queue "document" collage --style 1 --document --dpi 40 out/c.tvqdoc a.png b.jpg
queue "collage broken" collage --dpi 40 out/x.png a.png broken.png
queue "no printer" contact-sheet a.png b.jpg
# Slideshows: two pictures of one second without transitions, and with the music of a WAV file; a
# burn onto a recorder that is not there.
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 tone.wav
queue "slideshow" slideshow out/show.wmv --resolution 0 --display 1 --transition 0 a.png b.jpg
queue "slideshow music" slideshow out/music.wmv --resolution 0 --display 1 --transition 1 --type 2 --music tone.wav \
  a.png
queue "slideshow burn" slideshow out/burn.wmv --resolution 0 --display 1 --transition 0 --burn 7 a.png
queue "slideshow usage" slideshow out/none.wmv --resolution 9 a.png
run_queued

succeeds "months"
[ "$(out_of months)" = "out/cal - 2027 11.png
out/cal - 2027 12.png
out/cal - 2028 01.png" ] || fail "month pages: $(out_of months)"
[ "$(identify -format '%wx%h' 'out/cal - 2028 01.png')" = "595x841" ] || fail "a 72 DPI page is A4"
succeeds "year"
[ -f "out/year - 2027 01.png" ] && [ -f "out/year - 2028 02.png" ] || fail "whole-year pages: $(ls out)"
[ "$(identify -format '%wx%h' 'out/year - 2027 01.png')" = "841x595" ] || fail "DPI 0 runs at 72, lying"
succeeds "pdf"
[ "$(pdfinfo out/cal.pdf | sed -n 's/^Pages: *//p')" = "3" ] || fail "a PDF page per picture"
[ -z "$(ls -A "$TMPDIR")" ] || fail "page pictures left: $(ls -A "$TMPDIR")"
expect_status "taken" 1 "a taken page name"
case "$(err_of taken)" in *"exists already"*) ;; *) fail "taken: $(err_of taken)" ;; esac
succeeds "collage"
[ "$(identify -format '%wx%h' out/c.png)" = "467x330" ] || fail "collage page size"
succeeds "document"
[ -s out/c.tvqdoc ] || fail "no layered document"
expect_status "collage broken" 1 "an unreadable picture"
[ ! -e out/x.png ] || fail "a failed collage left a file"
expect_status "no printer" 1 "no printer"
case "$(err_of "no printer")" in *"Failed to create Printer DC!"*) ;; *) fail "no printer: $(err_of "no printer")" ;; esac

succeeds "slideshow"
[ "$(out_of slideshow)" = "out/show.wmv" ] || fail "slideshow prints its video: $(out_of slideshow)"
probe() { ffprobe -v error -count_frames -of csv=p=0 "$@"; }
[ "$(probe -show_entries format=format_name out/show.wmv)" = "asf" ] || fail "the slideshow is ASF"
[ "$(probe -select_streams v -show_entries stream=codec_name,width,height,nb_read_frames out/show.wmv)" = \
  "wmv2,800,480,50" ] || fail "slideshow video: $(probe -select_streams v -show_entries stream=codec_name,width,height,nb_read_frames out/show.wmv)"
succeeds "slideshow music"
[ "$(probe -select_streams a -show_entries stream=codec_name out/music.wmv)" = "wmav2" ] || fail "the music is wmav2"
# One second of transition, one of the picture, one of fade out.
[ "$(probe -select_streams v -show_entries stream=nb_read_frames out/music.wmv)" = "75" ] || fail "music frames"
expect_status "slideshow burn" 1 "a burn without a recorder"
[ -n "$(err_of "slideshow burn")" ] || fail "the burn gives its reason"
[ -z "$(ls -A "$TMPDIR")" ] || fail "slideshow temporary files left: $(ls -A "$TMPDIR")"
expect_status "slideshow usage" 2 "a resolution outside the table"

[ $failures -eq 0 ] && echo "tvqimg calendar, collage, contact sheet and slideshow checks passed"
exit $((failures > 0))
