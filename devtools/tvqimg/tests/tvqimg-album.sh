#!/usr/bin/env bash
# tvqimg album: 25 pictures give two index pages of 24 and 1 entries whose links all name files
# (read back with python3's HTML parser), a GIF copied unchanged, the design's thumbnail box, a
# missing design, an existing album kept without --overwrite, and a name that is no bare file name.
# usage: tvqimg-album.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v python3 > /dev/null || [ ! -x "$convert" ]; then
  echo "python3 or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
reader=$(realpath "$(dirname "$0")/../../../tools/creative/tests/ReadAlbum.py")
. "$(dirname "$0")/common.sh"
start_work album
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR" in kept
pictures=()
for i in $(seq -w 1 25); do
  "$convert" -size 8x6 xc:blue "in/p$i.png"
  pictures+=("in/p$i.png")
done
"$convert" -size 400x300 gradient:red-blue wide.png
"$convert" -size 10x10 xc:green anim.gif
"$convert" -size 8x6 xc:red 'in/a"b<c>.jpg'
mkdir -p kept/images
echo "mine" > kept/MyPhotos01.html

queue "25" album --title "Trip" out25 "${pictures[@]}"
queue "design" album --design Classic --no-shrink design wide.png anim.gif
queue "no design" album --design NoSuchDesign nodesign wide.png
queue "popup" album --type 1 --title "<script>alert(1)</script>" --write-filename popup 'in/a"b<c>.jpg' in/p02.png
queue "kept" album kept in/p01.png
queue "outside" album --name ../evil bad in/p01.png
run_queued

succeeds "25"
"$python" "$reader" out25 MyPhotos > reading.txt || fail "the album cannot be read back"
grep -q $'^pages\t2$' reading.txt || fail "two index pages: $(grep '^pages' reading.txt)"
grep -q $'^page\tMyPhotos01.html\tentries\t24\t' reading.txt || fail "24 entries on page 1"
grep -q $'^page\tMyPhotos02.html\tentries\t1\t' reading.txt || fail "1 entry on page 2"
! grep -q $'\tmissing$' reading.txt || fail "links to nothing: $(grep $'\tmissing$' reading.txt | head -3)"
[ "$(out_of 25 | head -2)" = "out25/MyPhotos01.html
out25/MyPhotos02.html" ] || fail "printed pages: $(out_of 25 | head -3)"
out_of 25 | grep -qx "out25/images/p25_preview.png" || fail "printed thumbnails"
succeeds "design"
[ "$(identify -format '%wx%h' design/images/wide_preview.png)" = "190x142" ] || fail "the design's box 190 x 160"
cmp -s anim.gif design/images/anim.gif || fail "the GIF is not copied unchanged"
grep -q "#images li { float: left; width: 200px;" design/MyPhotos01.html || fail "the design's style is missing"
succeeds "no design"
[ "$(identify -format '%wx%h' nodesign/images/wide_preview.png)" = "320x240" ] || fail "the stored box 320 x 240"
succeeds "popup"
"$python" "$reader" popup MyPhotos > popup.txt || fail "the pop-up album cannot be read back"
! grep -q $'\tmissing$' popup.txt || fail "pop-up links to nothing: $(grep $'\tmissing$' popup.txt | head -3)"
grep -q $'^link\tMyPhotos01.html\timages/a"b<c>.htm\tok$' popup.txt || fail "the pop-up page of a\"b<c>.jpg"
grep -q $'^text\tMyPhotos01.html\t<script>alert(1)</script>$' popup.txt || fail "the title is not text"
grep -q $'^text\tMyPhotos01.html\ta"b<c>.jpg$' popup.txt || fail "the file name is not text"
[ "$(grep -c $'^tag\tMyPhotos01.html\tscript$' popup.txt)" = 1 ] || fail "a script element beside the zoom function"
expect_status "kept" 1 "an existing album"
case "$(err_of kept)" in *"Exists already: "*"MyPhotos01.html"*) ;; *) fail "kept: $(err_of kept)" ;; esac
[ "$(cat kept/MyPhotos01.html)" = "mine" ] || fail "the existing page was replaced"
expect_status "outside" 1 "a name with a folder"
[ ! -e evil01.html ] && [ ! -e bad ] || fail "a page was written outside the folder"

[ $failures -eq 0 ] && echo "tvqimg album checks passed"
exit $((failures > 0))
