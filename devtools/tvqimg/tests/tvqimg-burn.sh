#!/usr/bin/env bash
# tvqimg burn: files onto "stdio:" pseudo drives read back with isoinfo and xorriso (volume name,
# Joliet names in the root, the bytes), a verified burn, an unclosed disc that stays appendable,
# and the refusals: a second file of one name, a drive that already holds an image (its question
# answered with Cancel), a drive number past the list and a drive in a missing folder.
# usage: tvqimg-burn.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
if ! command -v xorriso > /dev/null || ! command -v isoinfo > /dev/null; then
  echo "xorriso or genisoimage is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work burn
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" one two
head -c 150000 /dev/urandom > one/photo.jpg
printf 'second file' > two/notes.txt
printf 'other' > two/photo.jpg
export TVQ_BURN_DRIVES="stdio:$work/d0.iso;stdio:$work/d1.iso;stdio:$work/d2.iso;stdio:$work/d3.iso;stdio:$work/gone/d4.iso"

queue "burn" burn --drive 0 --title "Holiday 2024" --verify one/photo.jpg two/notes.txt
queue "again" burn --drive 0 --title Again two/notes.txt
queue "open" burn --drive 1 --title Open --no-finalize two/notes.txt
queue "same name" burn --drive 2 --title Same one/photo.jpg two/photo.jpg
queue "past" burn --drive 9 --title Past two/notes.txt
queue "missing" burn --drive 4 --title Missing two/notes.txt
queue "no title" burn --drive 3 two/notes.txt
run_queued

succeeds "burn"
isoinfo -d -i d0.iso | grep -q '^Volume id: Holiday 2024$' || fail "volume name: $(isoinfo -d -i d0.iso | grep 'Volume id')"
[ "$(isoinfo -J -f -i d0.iso | sort | tr '\n' '|')" = "/notes.txt|/photo.jpg|" ] || fail "joliet names: $(isoinfo -J -f -i d0.iso)"
xorriso -osirrox on -indev d0.iso -extract / out > /dev/null 2>&1
cmp -s out/photo.jpg one/photo.jpg || fail "photo.jpg differs on the disc"
cmp -s out/notes.txt two/notes.txt || fail "notes.txt differs on the disc"
expect_status "again" 1 "a drive holding an image"
case "$(err_of again)" in *"Aborted by the user."*) ;; *) fail "no cancelled question: $(err_of again)" ;; esac
succeeds "open"
xorriso -indev d1.iso -toc 2>&1 | grep -q 'is appendable' || fail "unclosed disc: $(xorriso -indev d1.iso -toc 2>&1 | grep -i status)"
expect_status "same name" 1 "two files of one name"
case "$(err_of "same name")" in *"AddFile($work/two/photo.jpg)"* | *"AddFile(two/photo.jpg)"*) ;; *) fail "same name text: $(err_of "same name")" ;; esac
[ ! -s d2.iso ] || fail "the refused burn wrote the disc"
expect_status "past" 1 "a drive number past the list"
case "$(err_of past)" in *"Failed pDiscRecorder Initialize"*) ;; *) fail "past text: $(err_of past)" ;; esac
expect_status "missing" 1 "a drive in a missing folder"
expect_status "no title" 2 "a burn without a title"

[ $failures -eq 0 ] && echo "tvqimg burn checks passed"
exit $((failures > 0))
