#!/usr/bin/env bash
# tvqimg list: a slideshow list and a playlist written and read back, names with blanks, accents
# and capitals kept, a missing file left out of the import, an extended playlist's comments skipped.
# usage: tvqimg-lists.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work lists
cd "$work" || exit 1

a="$work/Été à Noël.JPG"
b="$work/b.png"
printf 'a' > "$a"
printf 'b' > "$b"
printf '#EXTM3U\n#EXTINF:1,b\n%s\n%s\n' "$b" "$work/gone.jpg" > extended.m3u

queue export-qsl list export "$work/show.qsllist" "$a" "$b" "$work/gone.jpg"
queue export-m3u list export "$work/play.m3u" "$a" "$b"
queue export-bad list export "$work/show.txt" "$a"
run_queued

expect_status export-qsl 0 "the slideshow list is written"
expect_status export-m3u 0 "the playlist is written"
expect_status export-bad 2 "an unknown extension is a wrong call"
grep -q $'^Count=3\r$' show.qsllist || fail "the list counts its three files"
grep -q $'^File0002='"$work/gone.jpg"$'\r$' show.qsllist || fail "the third file is File0002"
[ "$(head -c 9 show.qsllist)" = "[QSLLIST]" ] || fail "the list begins with its header"
[ "$(cat play.m3u)" = "$(printf '%s\r\n%s\r' "$a" "$b")" ] || fail "the playlist names the files as they stand"

queue import-qsl list import "$work/show.qsllist"
queue import-m3u list import "$work/play.m3u"
queue import-ext list import "$work/extended.m3u"
queue import-missing list import "$work/none.qsllist"
run_queued

expect_status import-qsl 0 "the slideshow list is read"
[ "$(out_of import-qsl)" = "$(printf '%s\n%s\n%s\n' "$work/show.qsllist" "$a" "$b")" ] ||
  fail "the import names the album and its existing files: $(out_of import-qsl)"
[ "$(out_of import-m3u)" = "$(printf '%s\n%s\n%s\n' "$work/play.m3u" "$a" "$b")" ] ||
  fail "the playlist reads back: $(out_of import-m3u)"
[ "$(out_of import-ext)" = "$(printf '%s\n%s\n' "$work/extended.m3u" "$b")" ] ||
  fail "an extended playlist gives its existing files: $(out_of import-ext)"
[ "$(out_of import-missing)" = "$(printf '%s\n' "$work/none.qsllist")" ] || fail "a missing list has no files"

[ $failures -eq 0 ]
