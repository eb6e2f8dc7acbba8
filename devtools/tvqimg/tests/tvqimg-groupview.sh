#!/usr/bin/env bash
# tvqimg groupview of a folder of JPEGs, PNGs and a sub-folder: grouped by type it shows the folder
# group, "JPG" and "PNG" with every file, on a page of the size asked; the thumbnails are made into
# the cache and kept there; a page of bad arguments is refused.
# usage: tvqimg-groupview.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work groupview
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TVQ_DISPLAY=headless
mkdir -p "$HOME" pics/sub base

bmp() { # width height bgr
  perl -e 'my ($w, $h, $c) = @ARGV; my $s = ($w * 3 + 3) & ~3; binmode STDOUT;
    print "BM", pack("V3", 54 + $s * $h, 0, 54), pack("V3v2V6", 40, $w, $h, 1, 24, 0, $s * $h, 2835, 2835, 0, 0);
    for my $y (0 .. $h - 1) { print pack("H6", $c) x $w, "\0" x ($s - 3 * $w) }' "$@"
}
bmp 300 200 0000ff > red.bmp
bmp 200 300 ff0000 > blue.bmp
"$tool" convert red.bmp pics/r1.jpg > /dev/null || fail "writing a JPEG"
"$tool" convert red.bmp pics/r2.jpg > /dev/null || fail "writing a JPEG"
"$tool" convert blue.bmp pics/b1.png > /dev/null || fail "writing a PNG"

out=$("$tool" groupview pics base page.png --mode 7 --size 640x400 2> err.txt) || fail "groupview: $(head -c 2000 err.txt)"
[ "$out" = "groups 3 cells 4" ] || fail "groupview printed \"$out\""
info=$("$tool" info page.png 2>/dev/null)
[[ "$info" == *"width=640 height=400"* ]] || fail "the page is \"$info\""
# The second run reads the files' records the first one made (the sub-folder's preview follows
# the skin, which the thumbnails verb does not load).
second=$("$tool" thumbnails pics base --cell 144 2>/dev/null)
[[ "$second" == *"read 3" ]] || fail "the thumbnails were not kept in the cache: \"$second\""
out=$("$tool" groupview pics base page2.png --modern --mode 0 2> err.txt) || fail "modern: $(head -c 2000 err.txt)"
[ "$out" = "groups 3 cells 4" ] || fail "modern groupview printed \"$out\""
"$tool" groupview pics base bad.png --size 0x10 > /dev/null 2>&1 && fail "a page of no width was accepted"
"$tool" groupview pics base bad.png --mode 17 > /dev/null 2>&1 && fail "mode 17 was accepted"

[ "$failures" -eq 0 ] || exit 1
echo "tvqimg groupview: ok"
