#!/usr/bin/env bash
# tvqimg animation, png-optimise, stereo-export and batch-print: three pictures made here into each
# multi-frame format read back by ImageMagick and pdfinfo, an unfiltered PNG rewritten smaller with
# the same pixels, the views of a side-by-side JPS, and the refusals (a DCX of 1025 pages, a plain
# JPEG for the stereo export, no file to print).
# usage: tvqimg-mediatools.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ] || ! command -v pdfinfo > /dev/null; then
  echo "imagemagick or poppler-utils is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work mediatools
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" out

"$convert" -size 40x30 xc:red PNG24:a.png
"$convert" -size 20x50 xc:lime -type TrueColor BMP3:b.bmp
"$convert" -size 60x20 xc:blue PNG24:c.png
"$convert" -size 64x48 gradient:red-blue -depth 8 -define png:compression-level=0 -define png:compression-filter=0 plain.png
cp plain.png plain-before.png
"$convert" -size 200x100 xc:red \( -size 200x100 xc:blue \) +append -quality 90 pair.jps
"$convert" -size 8x8 xc:gray photo.jpg
dcx_list=()
for i in $(seq 1025); do dcx_list+=(a.png); done

for format in gif mng png tif dcx pdf; do
  queue "anim $format" animation --format "$format" --delay 150 "out/anim.$format" a.png b.bmp c.png
done
queue "anim resized" animation --format gif --resize out/resized.gif a.png b.bmp c.png
queue "anim dcx limit" animation --format dcx out/big.dcx "${dcx_list[@]}"
queue "anim no format" animation out/none.gif a.png
queue "optimise" png-optimise --no-zopfli plain.png
queue "stereo sbs" stereo-export --style 3 out pair.jps
queue "stereo both" stereo-export --style 2 out pair.jps
queue "stereo plain" stereo-export --style 0 out photo.jpg
queue "print nothing" batch-print
run_queued

frames() { identify -format "$2" "$1" 2> /dev/null; }
[ "$(frames out/anim.gif '%w %h %T|')" = "40 30 15|20 50 15|60 20 15|" ] || fail "gif: $(frames out/anim.gif '%w %h %T|')"
[ "$(frames out/resized.gif '%w %h|')" = "40 30|40 30|40 30|" ] || fail "resized gif: $(frames out/resized.gif '%w %h|')"
[ "$(frames out/anim.mng '%w|')" = "40|40|40|" ] || fail "mng: $(frames out/anim.mng '%w|')"
[ "$(frames out/anim.tif '%w %h %C|')" = "40 30 Zip|20 50 Zip|60 20 Zip|" ] || fail "tif: $(frames out/anim.tif '%w %h %C|')"
[ "$(frames out/anim.dcx '%w %h|')" = "40 30|20 50|60 20|" ] || fail "dcx: $(frames out/anim.dcx '%w %h|')"
[ "$(frames "apng:out/anim.png" '%w|' | wc -c)" -ge 9 ] || fail "apng: $(frames "apng:out/anim.png" '%w|')"
pdfinfo out/anim.pdf | grep -q '^Pages: *3$' || fail "pdf pages: $(pdfinfo out/anim.pdf | grep Pages)"
[ "$(out_of "anim gif")" = "out/anim.gif" ] || fail "gif output: $(out_of "anim gif")"
expect_status "anim dcx limit" 1 "a DCX of 1025 pages"
[ ! -e out/big.dcx ] || fail "the refused DCX was written"
expect_status "anim no format" 2 "an animation without a format"
expect_status "optimise" 0 "the optimiser"
[ "$(stat -c %s plain.png)" -lt "$(stat -c %s plain-before.png)" ] || fail "the PNG did not shrink"
[ "$(compare -metric AE plain.png plain-before.png null: 2>&1)" = "0" ] || fail "the PNG's pixels changed"
[ "$(frames out/pair.jps_SBS.jpg '%w %h')" = "400 100" ] || fail "side by side: $(frames out/pair.jps_SBS.jpg '%w %h')"
[ "$(frames out/pair.jps_Left.jpg '%w %h')" = "200 100" ] || fail "left view: $(frames out/pair.jps_Left.jpg '%w %h')"
[ -f out/pair.jps_Right.jpg ] || fail "no right view"
expect_status "stereo plain" 1 "a plain JPEG"
expect_status "print nothing" 1 "an empty print"

[ $failures -eq 0 ] && echo "tvqimg animation, PNG optimiser, stereo export and batch print checks passed"
exit $((failures > 0))
