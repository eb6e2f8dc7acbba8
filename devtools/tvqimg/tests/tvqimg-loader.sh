#!/usr/bin/env bash
# tvqimg loadfolder and rotate-files: the folder loader leaves every file's checksum (the register
# from 0, not inverted) in the cache, an empty file keeps none, a sound is classed 1, and a second
# run makes nothing again; a rotation turns a writable picture and leaves a read-only one and a
# sound as they are.
# usage: tvqimg-loader.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work loader
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" pics base

# A 24-bit BMP of width x height in one colour (BGR).
bmp() { # width height bgr
  perl -e 'my ($w, $h, $c) = @ARGV; my $s = ($w * 3 + 3) & ~3; binmode STDOUT;
    print "BM", pack("V3", 54 + $s * $h, 0, 54), pack("V3v2V6", 40, $w, $h, 1, 24, 0, $s * $h, 2835, 2835, 0, 0);
    for my $y (0 .. $h - 1) { print pack("H6", $c) x $w, "\0" x ($s - 3 * $w) }' "$@"
}
# The checksum the loader stores: the reflected CRC-32 with the register from 0 and no inversion.
fast_crc() { # file
  perl -e 'local $/; binmode STDIN; my $d = <STDIN>; my $c = 0;
    for my $b (unpack("C*", $d)) { $c ^= $b; for (1 .. 8) { $c = ($c & 1) ? (($c >> 1) ^ 0xEDB88320) : ($c >> 1) } }
    printf "%08x", $c' < "$1"
}
bmp 40 30 0000ff > pics/red.bmp
bmp 30 20 00ff00 > pics/green.bmp
head -c 3000 /dev/urandom > pics/sound.mp3
: > pics/empty.bmp

first=$("$tool" loadfolder pics base 2> first.err) || fail "first run: $(head -c 2000 first.err)"
line() { printf '%s\n' "$first" | awk -F'\t' -v p="$work/pics/$1" '$1 == p'; }
for name in red.bmp green.bmp sound.mp3; do
  [ "$(line $name | cut -f4)" = "$(fast_crc pics/$name)" ] || fail "$name: checksum \"$(line $name)\", not $(fast_crc pics/$name)"
done
[ "$(line sound.mp3 | cut -f2)" = "1" ] || fail "the sound is not classed 1: \"$(line sound.mp3)\""
[ "$(line empty.bmp | cut -f4)" = "00000000" ] || fail "the empty file got a checksum: \"$(line empty.bmp)\""
[[ "$first" == *"made 4 read 0" ]] || fail "first run: \"$(printf '%s' "$first" | tail -1)\""
second=$("$tool" loadfolder pics base 2> second.err) || fail "second run: $(head -c 2000 second.err)"
[[ "$second" == *"made 0 read 4" ]] || fail "second run made records again: \"$(printf '%s' "$second" | tail -1)\""

cp pics/red.bmp turn.bmp
cp pics/red.bmp locked.bmp
chmod a-w locked.bmp
before=$(md5sum < locked.bmp)
sound=$(md5sum < pics/sound.mp3)
out=$("$tool" rotate-files right turn.bmp locked.bmp pics/sound.mp3 2> rotate.err) || fail "rotate-files: $(head -c 2000 rotate.err)"
[ "$(printf '%s\n' "$out" | awk -F'\t' '$1 == "turn.bmp" {print $2}')" = "rotated" ] || fail "turn.bmp: \"$out\""
[ "$(printf '%s\n' "$out" | awk -F'\t' '$1 == "locked.bmp" {print $2}')" = "unchanged" ] || fail "locked.bmp: \"$out\""
[ "$(md5sum < locked.bmp)" = "$before" ] || fail "the read-only file changed"
[ "$(md5sum < pics/sound.mp3)" = "$sound" ] || fail "the sound changed"
info=$("$tool" info turn.bmp 2>/dev/null)
[[ "$info" == *"30"*"40"* ]] || fail "the turned picture is not 30 x 40: \"$info\""

[ "$failures" -eq 0 ] && echo "tvqimg loader: all checks passed"
exit $((failures > 0))
