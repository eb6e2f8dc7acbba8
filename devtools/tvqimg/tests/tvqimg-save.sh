#!/usr/bin/env bash
# tvqimg save, quality-for-size, backup, backups, restore and open-preview on pictures that
# ImageMagick makes and exiftool reads: the program's EXIF stamps, one backup per content, a restore
# of the first content, a hostile list file, and where the open dialog's preview draws.
# usage: tvqimg-save.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work save
cd "$work" || exit 1
# A private home: the photo backups go below its configuration folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
store=$XDG_CONFIG_HOME/Orvanta/"Orvanta Vistrel Quelt 27"/PhotoBackUp

"$convert" -size 200x150 plasma:red-blue -seed 4 -quality 92 photo.jpg
cp photo.jpg original.jpg
cp photo.jpg dated.jpg
exiftool -q -overwrite_original '-ModifyDate=2001:02:03 04:05:06' dated.jpg
"$convert" -size 4000x3000 xc:teal big.jpg
"$convert" -size 100x50 xc:orange small.gif
printf '0123456789' > tiny.jpg

queue "save bare" save photo.jpg saved.jpg
queue "save dated" save dated.jpg saved-dated.jpg
queue "save png" save photo.jpg saved.png
queue "save missing" save missing.jpg nowhere.jpg
queue "quality" quality-for-size photo.jpg jpg 8
queue "quality png" quality-for-size photo.jpg png 8
queue "preview big" open-preview big.jpg
queue "preview small" open-preview small.gif
queue "preview tiny" open-preview tiny.jpg
queue "backup" backup photo.jpg
queue "backup again" backup photo.jpg
queue "backup missing" backup missing.jpg
after succeeds "save bare"
after succeeds "save dated"
after succeeds "save png"
after expect_status "save missing" 1 "a missing file saved"
after succeeds "quality"
after expect_status "quality png" 1 "a quality for PNG"
after succeeds "preview big"
after succeeds "backup"
after succeeds "backup again"
after expect_status "backup missing" 1 "a missing file backed up"
after ends_with_result "preview tiny" "the preview of a 10-byte file"
run_queued

software_of() { exiftool -s3 -EXIF:Software "$1"; }
[ "$(software_of saved.jpg)" = "Orvanta Vistrel Quelt 27" ] || fail "Software of saved.jpg: $(software_of saved.jpg)"
[ "$(software_of saved-dated.jpg)" = "Orvanta Vistrel Quelt 27" ] || fail "Software of saved-dated.jpg"
[ "$(exiftool -s3 -EXIF:ModifyDate saved-dated.jpg)" = "2001:02:03 04:05:06" ] ||
  fail "the DateTime of a file with EXIF: $(exiftool -s3 -EXIF:ModifyDate saved-dated.jpg)"
[ -n "$(exiftool -s3 -EXIF:ModifyDate saved.jpg)" ] || fail "a file without EXIF gained no DateTime"
[ "$(identify -format '%m %wx%h' saved.png)" = "PNG 200x150" ] || fail "saved.png: $(identify saved.png)"
quality=$(out_of quality)
[ "$quality" -ge 1 ] && [ "$quality" -le 100 ] 2> /dev/null || fail "quality for 8 KB: $quality"
[ "$(out_of 'preview big' | head -1)" = "preview 10 0 164 123" ] || fail "preview of 4000 x 3000: $(out_of 'preview big')"
[ "$(out_of 'preview small' | head -1)" = "preview 42 36 100 50" ] || fail "preview of 100 x 50: $(out_of 'preview small')"
[ "$(out_of 'preview big' | sed -n 4p)" = "memory 34.33 MB" ] || fail "memory of 4000 x 3000: $(out_of 'preview big')"

# A second content makes a second backup; the first comes back by its number.
"$convert" photo.jpg -fill black -draw 'rectangle 0,0 40,40' photo.jpg
queue "backup changed" backup photo.jpg
queue "list two" backups photo.jpg
after succeeds "backup changed"
after succeeds "list two"
run_queued
[ "$(out_of 'list two' | wc -l)" -eq 2 ] || fail "backups after a change: $(out_of 'list two')"
first=$(out_of 'list two' | head -1 | cut -f1)
[ -f "$store/$first/$first.tvqbackup" ] || fail "no backup file $store/$first/$first.tvqbackup"
[ -f "$store/_PhotoBackUp.tvqlist" ] || fail "no list file"

queue "restore first" restore photo.jpg "$first"
queue "restore unknown" restore photo.jpg 12345
after succeeds "restore first"
after expect_status "restore unknown" 1 "an unknown backup restored"
run_queued
cmp -s photo.jpg original.jpg || fail "the restored photo is not the first content"

# A hostile list: the program reads what is sound and goes on.
head -c 9 /dev/urandom > "$store/_PhotoBackUp.tvqlist"
printf '\xff\xff\x05\x01' >> "$store/_PhotoBackUp.tvqlist"
queue "hostile list" backups photo.jpg
queue "backup over hostile" backup original.jpg
after ends_with_result "hostile list" "the backups of a hostile list"
after succeeds "backup over hostile"
run_queued

[ $failures -eq 0 ] && echo "tvqimg save and backup checks passed"
exit $((failures > 0))
