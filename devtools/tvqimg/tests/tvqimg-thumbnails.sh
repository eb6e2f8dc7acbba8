#!/usr/bin/env bash
# tvqimg thumbnails into a fresh cache, read back by tvqimg cache: each file's record holds its size
# and its picture's size, a picture red above blue comes back red above, a second run reads every
# record it made, and a corrupt file is stored (its placeholder) and not decoded again.
# usage: tvqimg-thumbnails.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work thumbnails
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" pics/sub base out

# 300 x 200, red above blue, as JPEG and PNG; a sub-folder with a copy; a file that is no picture.
# A 24-bit BMP of width x height, the top half of one colour and the bottom half of another (BGR).
bmp() { # width height top-bgr bottom-bgr
  perl -e 'my ($w, $h, $t, $b) = @ARGV; my $s = ($w * 3 + 3) & ~3; binmode STDOUT;
    print "BM", pack("V3", 54 + $s * $h, 0, 54), pack("V3v2V6", 40, $w, $h, 1, 24, 0, $s * $h, 2835, 2835, 0, 0);
    for my $y (0 .. $h - 1) { my $c = pack("H6", $y < $h / 2 ? $b : $t); print $c x $w, "\0" x ($s - 3 * $w) }' "$@"
}
bmp 300 200 0000ff ff0000 > split.bmp
"$tool" convert split.bmp pics/split.jpg > /dev/null || fail "writing the JPEG"
"$tool" convert split.bmp pics/split.png > /dev/null || fail "writing the PNG"
cp pics/split.png pics/sub/copy.png
head -c 700 /dev/urandom > pics/broken.jpg

first=$("$tool" thumbnails pics base --cell 144 2> first.err) || fail "first run: $(head -c 2000 first.err)"
[ "$first" = "made 4 read 0" ] || fail "first run printed \"$first\""
second=$("$tool" thumbnails pics base --cell 144 2> second.err) || fail "second run: $(head -c 2000 second.err)"
[ "$second" = "made 0 read 4" ] || fail "second run printed \"$second\" (a record was made again)"

"$tool" cache base out > records.txt 2> cache.err || fail "tvqimg cache: $(head -c 2000 cache.err)"
# number, path, size, width, height, bits, thumbnail width, height, kind, rating
check_record() { # name width height thumbnail-width thumbnail-height; sets number
  local line
  number=
  line=$(awk -F'\t' -v p="$work/pics/$1" '$2 == p' records.txt)
  [ -n "$line" ] || { fail "no record of $1"; return; }
  local size
  size=$(stat -c %s "pics/$1")
  IFS=$'\t' read -r number path rsize width height bits tw th kind rating <<< "$line"
  [ "$rsize" = "$size" ] || fail "$1: size $rsize, the file has $size"
  [ "$width x $height" = "$2 x $3" ] || fail "$1: picture size $width x $height, not $2 x $3"
  [ "$tw x $th" = "$4 x $5" ] || fail "$1: thumbnail $tw x $th, not $4 x $5"
  [ "$kind" = 1 ] || fail "$1: payload kind $kind"
}
check_record split.jpg 300 200 136 90
jpeg=$number
check_record split.png 300 200 136 90
png=$number
check_record broken.jpg 144 144 136 136
# The thumbnails upright: red in the top rows, blue in the bottom ones.
rows_of() { # ppm -> "top-rgb bottom-rgb"
  perl -e 'local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
    $d =~ s/^P6\s+(\d+)\s+(\d+)\s+255\s//s or die; my ($w, $h) = ($1, $2);
    my @t = unpack("C3", substr($d, (3 * $w + $w / 2) * 3, 3));
    my @b = unpack("C3", substr($d, (($h - 4) * $w + $w / 2) * 3, 3));
    print join(",", @t), " ", join(",", @b), "\n"' "$1"
}
for number in $jpeg $png; do
  file=$(printf 'out/%05d.ppm' "$number")
  read -r top bottom <<< "$(rows_of "$file")"
  IFS=, read -r r g b <<< "$top"
  [ "$r" -gt 230 ] && [ "$g" -lt 25 ] && [ "$b" -lt 25 ] || fail "$file: top row $top is not red"
  IFS=, read -r r g b <<< "$bottom"
  [ "$r" -lt 25 ] && [ "$g" -lt 25 ] && [ "$b" -gt 230 ] || fail "$file: bottom row $bottom is not blue"
done

# A changed file is made again; the others are read.
bmp 200 300 00ff00 00ff00 > green.bmp
"$tool" convert green.bmp pics/split.png > /dev/null || fail "rewriting the PNG"
third=$("$tool" thumbnails pics base --cell 144 2> third.err) || fail "third run: $(head -c 2000 third.err)"
[ "$third" = "made 1 read 3" ] || fail "after a change: \"$third\""

[ "$failures" -eq 0 ] && echo "tvqimg thumbnails: all checks passed"
exit $((failures > 0))
