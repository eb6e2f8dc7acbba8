#!/usr/bin/env bash
# tvqimg batch --out: the batch job on folders made here: a command list, sub-folders rebuilt,
# kept times read back by exiftool, bad files and absurd values named, and an interrupt that
# leaves the sources as they were and only whole outputs.
# usage: tvqimg-batchjob.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work batchjob
cd "$work" || exit 1
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

size_of() { identify -format '%wx%h' "$1" 2> /dev/null; }

# A command list: resize to 50 %, rotate right, brightness 20.
mkdir -p list
"$convert" -size 40x30 gradient:red-blue list/a.png
"$convert" -size 40x30 gradient:green-white -quality 90 list/b.jpg
"$tool" batch --out list-out --cmd 1=1,0,0,0,50,50 --cmd 7 --cmd 9=20 list/a.png list/b.jpg > list.log 2>&1 ||
  fail "command list: $(cat list.log)"
for f in a b; do
  [ "$(size_of list-out/$f.jpg)" = 15x20 ] || fail "list-out/$f.jpg is $(size_of list-out/$f.jpg), not 15x20"
done
grep -q "^OK $work/list/a.png -> $work/list-out/a.jpg\$" list.log || fail "no OK line for a.png: $(cat list.log)"

# Sub-folders rebuilt below the output folder, and the format as a number (13 PNG).
mkdir -p p/2020/Trip
"$convert" -size 8x8 xc:red p/2020/Trip/a.png
"$tool" batch --out p/Out --subfolders --format 13 p/2020/Trip/a.png > sub.log 2>&1 || fail "sub-folders: $(cat sub.log)"
[ -f p/Out/2020/Trip/a.png ] || fail "no p/Out/2020/Trip/a.png: $(cat sub.log)"
"$tool" batch --out q/Out --subfolders p/2020/Trip/a.png > sub2.log 2>&1 || fail "sub-folders: $(cat sub2.log)"
[ -f q/Out/p/2020/Trip/a.jpg ] || fail "no q/Out/.../p/2020/Trip/a.jpg: $(cat sub2.log)"

# Kept times on a PNG without EXIF: its last-write time in local time becomes the date taken.
export TZ=Asia/Kolkata
"$convert" -size 8x8 xc:blue -strip PNG24:plain.png
touch -d '2020-05-09 12:34:56' plain.png
"$tool" batch --out times --keep-times plain.png > times.log 2>&1 || fail "keep-times: $(cat times.log)"
taken=$(exiftool -s3 -DateTimeOriginal times/plain.jpg)
[ "$taken" = "2020:05:09 12:34:56" ] || fail "DateTimeOriginal is \"$taken\""
[ "$(stat -c %Y times/plain.jpg)" = "$(stat -c %Y plain.png)" ] || fail "the output's mtime differs from the source's"
unset TZ

# Bad files are named and the others written; the exit says that not every file was written.
mkdir -p bad
"$convert" -size 8x8 xc:white bad/good.png
: > bad/empty.png
printf '\x89PNG\r\n\x1a\nbroken' > bad/broken.png
ln -s loop.png bad/loop.png
"$tool" batch --out bad-out bad/good.png bad/empty.png bad/broken.png bad/loop.png bad/missing.png > bad.log 2>&1
status=$?
[ $status -eq 1 ] || fail "bad files: exit $status instead of 1"
for f in empty broken loop missing; do
  grep -q "^FAIL $work/bad/$f.png: " bad.log || fail "no FAIL line for $f.png: $(cat bad.log)"
done
grep -q "^OK $work/bad/good.png" bad.log || fail "good.png not written: $(cat bad.log)"

# Absurd values: refused before any file, or, for a typed size, the picture left as it is.
"$tool" batch --out absurd --cmd 9=999 list/a.png > absurd.log 2>&1
[ $? -eq 2 ] && grep -q "9=999" absurd.log || fail "brightness 999: $(cat absurd.log)"
"$tool" batch --out absurd --cmd 1=1,0,1 list/a.png > absurd.log 2>&1
[ $? -eq 2 ] || fail "short resize list: $(cat absurd.log)"
"$tool" batch --out absurd --cmd 77 list/a.png > absurd.log 2>&1
[ $? -eq 2 ] || fail "command 77: $(cat absurd.log)"
"$tool" batch --out absurd --format 99 list/a.png > absurd.log 2>&1
[ $? -eq 1 ] && [ ! -e absurd ] || fail "format 99: $(cat absurd.log)"
"$tool" batch --out huge --cmd 1=0,0,1,0,1e12,10 list/a.png > huge.log 2>&1 || fail "1e12: $(cat huge.log)"
[ "$(size_of huge/a.jpg)" = 40x30 ] || fail "a size of 1e12 changed the picture to $(size_of huge/a.jpg)"

# An interrupt after the first file: the sources stay byte for byte, the outputs are whole.
mkdir -p many
"$convert" -size 1600x1200 plasma:fractal -quality 90 many/f00.jpg
for i in $(seq -w 1 39); do cp many/f00.jpg "many/f$i.jpg"; done
md5sum many/*.jpg > before.md5
coproc job { exec "$tool" batch --out many-out --cmd 1=1,0,0,0,200,200 many/*.jpg 2>&1; }
job_pid=$job_PID
read -r first <&"${job[0]}"
kill -INT "$job_pid"
rest=$(cat <&"${job[0]}")
wait "$job_pid"
status=$?
[ $status -eq 1 ] || fail "interrupted job: exit $status ($first)"
md5sum -c --quiet before.md5 || fail "a source changed"
count=0
for f in many-out/*; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  identify "$f" > /dev/null 2>&1 || fail "$f is not a whole picture"
  case "$f" in *.jpg) ;; *) fail "$f is left over" ;; esac
done
echo "the interrupt left $count of 40 outputs"
[ $count -lt 40 ] || fail "the interrupt did not stop the job: $count outputs"
written=$(printf '%s\n%s\n' "$first" "$rest" | grep -c '^OK ')
[ "$written" = "$count" ] || fail "$written OK lines for $count outputs"

[ $failures -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
