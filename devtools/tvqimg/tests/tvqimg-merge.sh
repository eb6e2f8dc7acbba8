#!/usr/bin/env bash
# tvqimg panorama, merge and wallpaper: a panorama of two overlapping crops of one scene is wider
# than each; one picture or an unreadable one is refused; the photo merge's page size and its
# pixels at alpha 127; the wallpaper composed by style, and set on an X server of the check's own:
# both root properties name one pixmap, the root shows the picture on the background colour, and
# the desktop's stored wallpaper (a keyfile GSettings store of the check's own) names the bitmap.
# usage: tvqimg-merge.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ] || ! command -v xprop > /dev/null || [ ! -x /usr/bin/Xvfb ]; then
  echo "imagemagick, xprop or Xvfb is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work merge
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share TMPDIR=$work/tmp
export GSETTINGS_BACKEND=keyfile
unset DISPLAY TVQ_DISPLAY
mkdir -p "$HOME" "$TMPDIR" out

pixel() { # file x y
  "$convert" "$1" -format "%[fx:int(255*p{$2,$3}.r+.5)],%[fx:int(255*p{$2,$3}.g+.5)],%[fx:int(255*p{$2,$3}.b+.5)]" info:
}
near() { # "r,g,b" "r,g,b" what
  local a b i
  IFS=, read -ra a <<< "$1"
  IFS=, read -ra b <<< "$2"
  for i in 0 1 2; do
    [ $((a[i] - b[i])) -le 2 ] && [ $((b[i] - a[i])) -le 2 ] || { fail "$3: $1, not $2"; return; }
  done
}

# A grainy scene of many boxes, and two crops of it that overlap by 100 columns.
RANDOM=11
boxes=""
for _ in $(seq 220); do
  x=$((RANDOM % 400)) y=$((RANDOM % 200)) w=$((6 + RANDOM % 34)) h=$((6 + RANDOM % 34))
  boxes+=" fill rgb($((RANDOM % 256)),$((RANDOM % 256)),$((RANDOM % 256))) rectangle $x,$y $((x + w)),$((y + h))"
done
"$convert" -size 400x200 xc:gray50 -seed 3 -attenuate 0.3 +noise Uniform -draw "$boxes" scene.png
"$convert" scene.png -crop 250x200+0+0 +repage left.png
"$convert" scene.png -crop 250x200+150+0 +repage right.png
echo "not a picture" > broken.png
"$convert" -size 40x30 xc:'rgb(200,0,0)' red.png
"$convert" -size 40x30 xc:'rgb(0,0,240)' blue.png
# Red above, blue below.
"$convert" -size 40x30 xc:red -fill blue -draw 'rectangle 0,15 39,29' photo.png
"$convert" -size 40x10 xc:red wide.png

queue "panorama" panorama out/pano.png left.png right.png
queue "uncut" panorama --no-cut out/uncut.png left.png right.png
queue "one" panorama out/one.png left.png
queue "unreadable" panorama out/bad.png left.png broken.png
queue "merge" merge --preview --background 000000 --no-color-effect out/merge.png red.png blue.png
queue "upright" merge --preview --orientation 0 out/upright.png red.png
queue "merge broken" merge --preview out/x.png red.png broken.png
queue "fill" wallpaper --style 4 --render out/fill.bmp photo.png
queue "fit" wallpaper --style 3 --background 00ff00 --render out/fit.bmp photo.png
queue "tile" wallpaper --style 0 --render out/tile.bmp photo.png
run_queued

succeeds "panorama"
[ "$(out_of panorama)" = "out/pano.png" ] || fail "panorama prints its output: $(out_of panorama)"
width=$(identify -format '%w' out/pano.png 2> /dev/null || echo 0)
[ "$width" -gt 300 ] || fail "the panorama is wider than each crop: $width"
succeeds "uncut"
[ "$(identify -format '%w' out/uncut.png 2> /dev/null || echo 0)" -gt 300 ] || fail "the uncut panorama"
expect_status "one" 1 "one picture is refused"
grep -q "at least two" <<< "$(err_of one)" || fail "one picture's text: $(err_of one)"
expect_status "unreadable" 1 "one readable picture is refused"
[ ! -e out/one.png ] && [ ! -e out/bad.png ] || fail "a refused panorama writes nothing"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the temporary copies are gone: $(ls -A "$TMPDIR")"

succeeds "merge"
[ "$(identify -format '%wx%h' out/merge.png)" = "841x595" ] || fail "the lying page at 72 DPI"
# Red at 127 over black, then blue at 127 over that.
near "$(pixel out/merge.png 420 300)" "50,0,119" "two pictures at alpha 127"
succeeds "upright"
[ "$(identify -format '%wx%h' out/upright.png)" = "595x841" ] || fail "the upright page at 72 DPI"
expect_status "merge broken" 1 "an unreadable picture fails the merge"
[ "$(err_of "merge broken")" = "tvqimg: merge: Error creating photomerge" ] || fail "merge error: $(err_of "merge broken")"
[ ! -e out/x.png ] || fail "a failed merge writes nothing"

# The headless display has one monitor of 1024 x 768 (the default screen).
size=$(identify -format '%wx%h' out/fill.bmp)
near "$(pixel out/fill.bmp 5 5)" "255,0,0" "fill covers the monitor ($size)"
near "$(pixel out/fill.bmp 5 760)" "0,0,255" "fill reaches the bottom"
near "$(pixel out/fit.bmp 5 384)" "0,255,0" "fit leaves the background at the sides"
near "$(pixel out/fit.bmp 512 100)" "255,0,0" "fit shows the picture in the middle"
near "$(pixel out/tile.bmp 45 5)" "255,0,0" "tile repeats every 40 columns"
near "$(pixel out/tile.bmp 45 50)" "0,0,255" "tile repeats every 30 rows"

# The X server of the check's own; it tells its display number when it is ready.
mkfifo xfd
/usr/bin/Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset +extension RANDR 3> xfd 2> /dev/null &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$work"' EXIT
read -r number < xfd
export DISPLAY=:$number
set_root() { # args...
  "$tool" wallpaper "$@" > set.out 2> set.err
}
root_pixel() { # x y
  import -window root root.png && pixel root.png "$1" "$2"
}
root_pixmaps() {
  xprop -root _XROOTPMAP_ID ESETROOT_PMAP_ID | sed 's/.*# //'
}

set_root --style 1 --background 00ff00 photo.png || fail "centre: $(cat set.err)"
bitmap="$HOME/.local/share/Orvanta/Orvanta Vistrel Quelt 27/TVQWallpaper.bmp"
[ "$(cat set.out)" = "$bitmap" ] || fail "the desktop's bitmap is printed: $(cat set.out)"
[ "$(identify -format '%wx%h' "$bitmap")" = "320x240" ] || fail "the bitmap covers the screen"
mapfile -t ids < <(root_pixmaps)
[ "${#ids[@]}" = 2 ] && [ -n "${ids[0]}" ] && [ "${ids[0]}" = "${ids[1]}" ] || fail "both properties name one pixmap: ${ids[*]}"
near "$(root_pixel 5 5)" "0,255,0" "centre: the background around"
near "$(root_pixel 160 110)" "255,0,0" "centre: the picture's top half in the middle"
near "$(root_pixel 160 130)" "0,0,255" "centre: its bottom half"
grep -q "^picture-uri='file://.*TVQWallpaper.bmp'" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" ||
  fail "the desktop's stored wallpaper: $(cat "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" 2>&1)"
grep -q "^picture-options='wallpaper'" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" || fail "the stored style"

# Tile, stretch, fit (the wide picture scaled by 8 to 320 x 80 in the middle) and fill.
for style in "0 photo 45 5 255,0,0" "2 photo 300 230 0,0,255" "3 wide 5 20 0,0,0" "3 wide 5 120 255,0,0" \
  "4 photo 5 5 255,0,0"; do
  read -r number picture x y colour <<< "$style"
  set_root --style "$number" "$picture.png" || fail "style $number: $(cat set.err)"
  near "$(root_pixel "$x" "$y")" "$colour" "style $number at $x,$y"
done
mapfile -t again < <(root_pixmaps)
[ "${#again[@]}" = 2 ] && [ "${again[0]}" = "${again[1]}" ] || fail "set again, one pixmap: ${again[*]}"
# A missing picture leaves the background alone.
set_root --style 4 --background 0000ff missing.png || fail "missing picture: $(cat set.err)"
near "$(root_pixel 160 120)" "0,0,255" "a missing picture shows the background"

exit $((failures > 0))
