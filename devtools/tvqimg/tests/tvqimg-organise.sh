#!/usr/bin/env bash
# tvqimg iptc on JPEG copies read back with exiftool, tvqimg duplicates on a folder of twins,
# tvqimg import from a folder and a directory camera, and tvqimg extract-frames on a clip and a paged picture.
# usage: tvqimg-organise.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work organise
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# iptc: without --overwrite an old headline stays and keywords wait for it; with it the keywords
# are trimmed and the headline replaced; the file's time stays.
$convert -size 16x16 gradient:red-blue a.jpg
exiftool -q -overwrite_original -IPTC:Headline=Old a.jpg
touch -d '2020-01-02 03:04:05' a.jpg
"$tool" iptc a.jpg --keywords ' sea , sun ' --headline New || fail "iptc a.jpg"
[ "$(exiftool -s3 -sep '|' -IPTC:Keywords -IPTC:Headline a.jpg)" = "Old" ] || fail "iptc fields kept"
[ "$(stat -c %Y a.jpg)" = "$(date -d '2020-01-02 03:04:05' +%s)" ] || fail "iptc kept the time"
"$tool" iptc a.jpg --overwrite --keywords ' sea , sun ' --headline New || fail "iptc --overwrite"
[ "$(exiftool -s3 -sep '|' -IPTC:Keywords -IPTC:Headline a.jpg)" = $'sea|sun\nNew' ] || fail "iptc overwritten"
printf 'no picture' > b.jpg
"$tool" iptc b.jpg --headline X 2> err.txt && fail "iptc on a broken file answered success"
grep -q 'b.jpg: not written' err.txt || fail "iptc names the broken file"

# duplicates: three copies grouped around the first, a changed file not among them.
mkdir twins
printf 'same bytes' > twins/1.bin; cp twins/1.bin twins/2.bin; cp twins/1.bin twins/3.bin
printf 'other byte' > twins/4.bin
out=$("$tool" duplicates "$work/twins" --method 0)
[ "$out" = $'100%\t'"$work/twins/1.bin"$'\t'"$work/twins/2.bin"$'\n100%\t'"$work/twins/1.bin"$'\t'"$work/twins/3.bin" ] \
  || fail "duplicates: $out"

# import: a folder and a directory camera copied byte for byte, two equal names both kept, the
# camera's originals gone after their copies.
mkdir -p card/DCIM/100 card/DCIM/101 camera/DCIM
$convert -size 8x8 xc:red card/DCIM/100/IMG_0001.JPG
$convert -size 8x8 xc:blue card/DCIM/101/IMG_0001.JPG
printf 'ID3' > card/song.mp3
out=$("$tool" import "$work/card" "$work/out") || fail "import from a folder"
[ "$out" = "$work/out/IMG_0001.JPG"$'\n'"$work/out/IMG_0001 (1).JPG" ] || fail "import printed: $out"
cmp -s card/DCIM/100/IMG_0001.JPG out/IMG_0001.JPG || fail "import copy 1"
cmp -s card/DCIM/101/IMG_0001.JPG "out/IMG_0001 (1).JPG" || fail "import copy 2"
cp card/DCIM/100/IMG_0001.JPG camera/DCIM/IMG_0007.JPG
out=$(TVQ_CAMERA_FOLDER=$work/camera "$tool" import "Directory Browse" "$work/cam" --camera --prefix Holiday --move) \
  || fail "import from a camera"
[ "$out" = "$work/cam/Holiday_0001.jpg" ] || fail "camera import printed: $out"
cmp -s card/DCIM/100/IMG_0001.JPG cam/Holiday_0001.jpg || fail "camera copy"
[ ! -e camera/DCIM/IMG_0007.JPG ] || fail "camera original kept after --move"

# extract-frames: a 2-second 25-fps clip at 10 frames a second, and numbered frames at its own rate.
if command -v ffmpeg > /dev/null; then
  ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=25:duration=2 -pix_fmt yuv420p -y clip.mp4
  out=$("$tool" extract-frames clip.mp4 "$work/anim/x.gif" --rate 10) || fail "extract-frames to a GIF"
  [ "$out" = "$work/anim/clip.gif" ] || fail "extract-frames printed: $out"
  [ "$(identify -format '%T\n' anim/clip.gif | sort -u)" = "10" ] || fail "extract-frames delays"
  [ "$(identify anim/clip.gif | wc -l)" = 20 ] || fail "extract-frames frame count"
  "$tool" extract-frames clip.mp4 "$work/frames" --end 0 > /dev/null || fail "extract-frames to files"
  [ -f frames/clip000001.png ] || fail "extract-frames numbered file"
  printf 'no video' > bad.mp4
  "$tool" extract-frames bad.mp4 "$work/bad" 2> /dev/null && fail "extract-frames on a broken clip answered success"
fi

# extract-frames of a three-page TIFF: pages 2 and 3 as an animation of one-second frames.
if command -v convert > /dev/null; then
  convert -size 8x6 xc:red xc:lime xc:blue pages.tif
  out=$("$tool" extract-frames pages.tif "$work/paged/x.gif" --start 2 --end 3) || fail "extract-frames of pages"
  [ "$out" = "$work/paged/pages.gif" ] || fail "extract-frames of pages printed: $out"
  [ "$(identify -format '%T\n' paged/pages.gif)" = "$(printf '100\n100')" ] || fail "extract-frames page frames"
fi

[ "$failures" = 0 ] || exit 1
echo "organise checks passed"
