#!/usr/bin/env bash
# tvqimg on a layered document with drawing objects made here: its picture with the objects drawn
# in, and one object drawn alone on a transparent or white picture.
# usage: tvqimg-objects.sh path/to/tvqimg
set -u
tool=$1
. "$(dirname "$0")/common.sh"
start_work objects

# A 40 x 30 white picture, a filled red Rectangle (5, 5, 25, 20) and a filled blue Ellipse
# (20, 10, 36, 26): the version 3 layout, objects up to the end of the file.
perl -e '
  binmode STDOUT;
  my ($w, $h) = (40, 30);
  my $stride = int(($w * 24 + 31) / 32) * 4;
  print "T\0V\0Q\0D\0O\0C\x003\0\0\0\0\0", pack("V", 0), pack("V", 0), "\0";
  print pack("V5", $w, $h, 24, 96, 96), pack("V", 0), "\xff" x ($stride * $h);
  sub object {
    my ($type, $id, $l, $t, $r, $b, $border, $fill) = @_;
    my $header = pack("V V l4 C V C f C C a6 l l", $type, $id, $l, $t, $r, $b, 0, 0, 255, 0, 0, 0, "", 0, 0);
    my $shape = pack("V V C x3 l l", $border, $fill, 1, 1, 0);
    $shape .= pack("l", 0) if $type == 2;
    return pack("V", length $header) . $header . pack("V", length $shape) . $shape;
  }
  print object(2, 1, 5, 5, 25, 20, 0x0000ff, 0x0000ff);
  print object(3, 2, 20, 10, 36, 26, 0xff0000, 0xff0000);
' > "$work/doc.tvqdoc"
head -c 120 "$work/doc.tvqdoc" > "$work/cut.tvqdoc"

queue "flatten" flatten "$work/doc.tvqdoc" "$work/flat.pam"
queue "flatten png" flatten "$work/doc.tvqdoc" "$work/flat.png"
queue "render" renderobject "$work/doc.tvqdoc" 1 "$work/alone.pam"
queue "render opaque" renderobject "$work/doc.tvqdoc" 1 "$work/opaque.pam" --opaque
queue "render missing" renderobject "$work/doc.tvqdoc" 9 "$work/none.pam"
queue "flatten cut" flatten "$work/cut.tvqdoc" "$work/cut.pam"
run_queued

# The pixel at (x, y) of a PAM file as hex, of channels bytes.
pam_width() { perl -ne 'if (/^WIDTH (\d+)/) { print $1; exit }' "$1"; }
pixel() { # file x y channels
  local width
  width=$(pam_width "$1")
  pam_samples "$1" | cut -c $((((${3} * width) + ${2}) * 2 * ${4} + 1))-$((((${3} * width) + ${2} + 1) * 2 * ${4}))
}

succeeds "flatten"
[ "$(pixel "$work/flat.pam" 15 12 3)" = "ff0000" ] || fail "the rectangle is drawn in: $(pixel "$work/flat.pam" 15 12 3)"
[ "$(pixel "$work/flat.pam" 28 18 3)" = "0000ff" ] || fail "the ellipse lies over it: $(pixel "$work/flat.pam" 28 18 3)"
[ "$(pixel "$work/flat.pam" 2 2 3)" = "ffffff" ] || fail "the picture shows around them"
succeeds "flatten png"
[ -s "$work/flat.png" ] || fail "flatten writes PNG"

succeeds "render"
grep -a -q '^WIDTH 70$' "$work/alone.pam" && grep -a -q '^HEIGHT 65$' "$work/alone.pam" || fail "render size"
grep -a -q '^TUPLTYPE RGB_ALPHA$' "$work/alone.pam" || fail "render is transparent"
[ "$(pixel "$work/alone.pam" 2 2 4)" = "00000000" ] || fail "transparent around: $(pixel "$work/alone.pam" 2 2 4)"
[ "$(pixel "$work/alone.pam" 35 32 4)" = "ff0000ff" ] || fail "the object 25 in: $(pixel "$work/alone.pam" 35 32 4)"
succeeds "render opaque"
[ "$(pixel "$work/opaque.pam" 2 2 3)" = "ffffff" ] || fail "white around: $(pixel "$work/opaque.pam" 2 2 3)"
[ "$(pixel "$work/opaque.pam" 35 32 3)" = "ff0000" ] || fail "opaque object"
expect_status "render missing" 1 "an object that is not there"
ends_with_result "flatten cut" "a cut document"

[ $failures -eq 0 ] && echo "objects: all checks passed"
exit $((failures > 0))
