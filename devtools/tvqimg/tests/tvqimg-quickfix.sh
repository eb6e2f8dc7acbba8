#!/usr/bin/env bash
# tvqimg on the quick-fix tools' picture operations: the red-eye correction of a whole picture and
# the flood fill's three styles at a picture point.
# usage: tvqimg-quickfix.sh path/to/tvqimg
set -u
tool=$1
. "$(dirname "$0")/common.sh"
start_work quickfix

# A 21 x 21 picture of (R, G, B) = (200, 60, 40), and a 40 x 20 black one with two white squares
# apart: (2, 2)-(11, 11) and (20, 2)-(29, 11); 24-bit BMP files, rows bottom up.
bmp() { # width height perl-expression-of-the-pixel-at-$x-$y-top-down
  perl -e '
    my ($w, $h, $code) = @ARGV; binmode STDOUT;
    my $stride = int(($w * 3 + 3) / 4) * 4;
    print "BM", pack("V", 54 + $stride * $h), pack("V", 0), pack("V", 54);
    print pack("V l l v v V V l l V V", 40, $w, $h, 1, 24, 0, $stride * $h, 2835, 2835, 0, 0);
    for (my $row = $h - 1; $row >= 0; --$row) {
      my $line = "";
      for my $x (0 .. $w - 1) { our ($X, $Y) = ($x, $row); $line .= eval $code; }
      print $line, "\0" x ($stride - 3 * $w);
    }' "$@"
}
bmp 21 21 'pack("C3", 40, 60, 200)' > "$work/eye.bmp"
bmp 40 20 '($Y >= 2 && $Y <= 11 && (($X >= 2 && $X <= 11) || ($X >= 20 && $X <= 29))) ? "\xff\xff\xff" : "\0\0\0"' > "$work/squares.bmp"

queue "redeye" redeye "$work/eye.bmp" "$work/eye.pam"
queue "solid" floodfill "$work/squares.bmp" "$work/solid.pam" 5 5 1 0 0x0000ff
queue "transparent" floodfill "$work/squares.bmp" "$work/clear.pam" 5 5 0 2 0xffffff
queue "gradient" floodfill "$work/squares.bmp" "$work/gradient.pam" 5 5 2 0 0x0000ff 0xff0000 0
queue "outside" floodfill "$work/squares.bmp" "$work/none.pam" 50 5 1 0 0x0000ff
queue "bad style" floodfill "$work/squares.bmp" "$work/none2.pam" 5 5 7 0 0x0000ff
run_queued

pam_width() { perl -ne 'if (/^WIDTH (\d+)/) { print $1; exit }' "$1"; }
pam_depth() { perl -ne 'if (/^DEPTH (\d+)/) { print $1; exit }' "$1"; }
pixel() { # file x y
  local width depth
  width=$(pam_width "$1")
  depth=$(pam_depth "$1")
  pam_samples "$1" | cut -c $((((${3} * width) + ${2}) * 2 * depth + 1))-$((((${3} * width) + ${2} + 1) * 2 * depth))
}

succeeds "redeye"
[ "$(pixel "$work/eye.pam" 10 10)" = "323c28" ] || fail "the middle's red is the mean of green and blue: $(pixel "$work/eye.pam" 10 10)"
[ "$(pixel "$work/eye.pam" 0 0)" = "c83c28" ] || fail "the corner stays: $(pixel "$work/eye.pam" 0 0)"
succeeds "solid"
[ "$(pixel "$work/solid.pam" 5 5)" = "ff0000" ] || fail "the square is red: $(pixel "$work/solid.pam" 5 5)"
[ "$(pixel "$work/solid.pam" 25 5)" = "ffffff" ] || fail "the other square stays white: $(pixel "$work/solid.pam" 25 5)"
succeeds "transparent"
inside=$(pixel "$work/clear.pam" 5 5)
other=$(pixel "$work/clear.pam" 25 5)
[ "${inside: -2}" = "00" ] || fail "the square is transparent: $inside"
[ "${other: -2}" = "ff" ] || fail "the other white square stays opaque: $other"
succeeds "gradient"
[ "$(pixel "$work/gradient.pam" 25 5)" = "ffffff" ] || fail "the gradient stays in its region"
expect_status "outside" 1 "a seed outside the picture"
expect_status "bad style" 2 "a style that is none"

[ $failures -eq 0 ] && echo "quickfix: all checks passed"
exit $((failures > 0))
