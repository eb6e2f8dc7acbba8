#!/usr/bin/env bash
# tvqimg batchlist and batch --list: a command list written, printed, refused when absurd, and
# applied before the --cmd items.
# usage: tvqimg-batchlist.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work batchlist
cd "$work" || exit 1
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# Written and printed back: resize to 50 %, brightness -20, a watermark path with a comma.
"$tool" batchlist --write half.tvqbatch --cmd 1=1,0,0,0,50,50 --cmd 9=-20 --cmd "3=40,8,/tmp/a,b.png" \
  > write.log 2>&1 || fail "write: $(cat write.log)"
grep -q '^cmd01Value=-20' half.tvqbatch || fail "no cmd01Value=-20 in $(cat half.tvqbatch)"
"$tool" batchlist half.tvqbatch > print.log 2>&1 || fail "print: $(cat print.log)"
printf '%s\n' "1 4 0 0 0 | 1 0 0 0 | 50|50" "9 1 -20 -255 255 | |" "3 4 0 0 0 | 40 8 | /tmp/a,b.png" > expected.log
diff -u expected.log print.log > diff.log || fail "printed list differs: $(cat diff.log)"

# A count no list reaches is refused.
printf '[TVQBatchProcessCommands1]\r\nCommandsCount=2147483647\r\n' > absurd.tvqbatch
"$tool" batchlist absurd.tvqbatch > absurd.log 2>&1
[ $? -eq 1 ] || fail "absurd count: exit not 1: $(cat absurd.log)"
"$tool" batch --out never --list absurd.tvqbatch half.tvqbatch > never.log 2>&1
[ $? -eq 1 ] && [ ! -e never ] || fail "batch with a refused list: $(cat never.log)"

# Applied: the list's half size, then the --cmd rotation that follows it.
"$convert" -size 40x30 gradient:red-blue a.png
"$tool" batchlist --write plain.tvqbatch --cmd 1=1,0,0,0,50,50 > /dev/null 2>&1
"$tool" batch --out out2 --list plain.tvqbatch --cmd 7 a.png > run2.log 2>&1 || fail "run: $(cat run2.log)"
size=$(identify -format '%wx%h' out2/a.jpg 2> /dev/null)
[ "$size" = 15x20 ] || fail "out2/a.jpg is $size, not 15x20: $(cat run2.log)"

[ $failures -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
