#!/usr/bin/env bash
# tvqimg on stereo JPEG files made here: a side-by-side JPS written by cjpeg and a multi-picture
# file joined from two cjpeg files, each frame checked against djpeg's decode of its view.
# usage: tvqimg-stereo.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
if ! command -v cjpeg > /dev/null || ! command -v djpeg > /dev/null; then
  echo "cjpeg or djpeg is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work stereo

# A PPM colour ramp of the given size; the seed makes pictures of one size differ.
make_ppm() { # width height seed file
  perl -e '
    my ($w, $h, $s) = @ARGV; binmode STDOUT; print "P6\n$w $h\n255\n";
    for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) { for my $k (0 .. 2) {
      print chr(($x * 5 + $y * 9 + $k * 70 + $s) % 256) } } }' "$1" "$2" "$3" > "$4"
}

# The RGB samples of a PPM or PAM file as one line of hex; with x and width, only those columns.
rgb_of() { # file [x width]
  perl -e '
    local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>; my ($w, $body);
    if ($d =~ /^P7\n/) { $d =~ /WIDTH (\d+)\n.*?ENDHDR\n/s or die; $w = $1; $body = substr($d, $+[0]); }
    elsif ($d =~ /^P6\s+(\d+)\s+\d+\s+\d+\s/) { $w = $1; $body = substr($d, $+[0]); }
    else { die "not a PPM or PAM" }
    my ($x, $n) = @ARGV > 1 ? @ARGV[1, 2] : (0, $w); my $out = "";
    for (my $at = 0; $at < length $body; $at += 3 * $w) { $out .= substr($body, $at + 3 * $x, 3 * $n) }
    print unpack("H*", $out), "\n";' "$@"
}

cd "$work" || exit 1
make_ppm 64 24 0 pair.ppm
cjpeg -quality 95 pair.ppm > pair.jps
djpeg pair.jps > pair-ref.ppm
make_ppm 40 24 0 left.ppm
make_ppm 40 24 111 right.ppm
cjpeg -quality 95 left.ppm > left.jpg
cjpeg -quality 95 right.ppm > right.jpg
djpeg left.jpg > left-ref.ppm
djpeg right.jpg > right-ref.ppm
cat left.jpg right.jpg > set.mpo
mkdir jps mpo

# JPS: two frames of half the width; frame 0 is the right half, frame 1 the left half.
queue "info jps" info pair.jps
queue "frames jps" frames pair.jps jps
queue "JPS thumbnail" decode pair.jps whole.pam --thumbnail
queue "JPS decode" decode pair.jps first.pam
# MPO: the file's last image is frame 0; a first-frame decode gives the first image.
queue "info mpo" info set.mpo
queue "frames mpo" frames set.mpo mpo
queue "MPO first frame" decode set.mpo mpo-first.pam --first-frame
queue "MPO page 1" decode set.mpo page1.pam --page 1
# Cut files end with a result, never with a signal or a sanitizer report (which ends the batch).
size=$(stat -c %s set.mpo)
lengths=(0 1 11 12 100 $((size / 2)) $(stat -c %s left.jpg) $((size - 1)))
for i in "${!lengths[@]}"; do
  head -c "${lengths[$i]}" set.mpo > "cut$i.mpo"
  head -c "${lengths[$i]}" pair.jps > "cut$i.jps"
  for file in "cut$i.mpo" "cut$i.jps"; do
    queue "info $file" info "$file"
  done
done
run_queued

out_of "info jps" | grep -q "result=0 type=57 width=32 height=24 bpp=24 pages=2" || fail "info of a JPS file"
[ "$(out_of "frames jps" | grep -c 'delay=250')" = 2 ] || fail "JPS frames and delays"
[ "$(rgb_of jps/000.pam)" = "$(rgb_of pair-ref.ppm 32 32)" ] || fail "JPS frame 0 is not the right half"
[ "$(rgb_of jps/001.pam)" = "$(rgb_of pair-ref.ppm 0 32)" ] || fail "JPS frame 1 is not the left half"
succeeds "JPS thumbnail"
[ "$(rgb_of whole.pam)" = "$(rgb_of pair-ref.ppm)" ] || fail "the JPS thumbnail is not the whole picture"
succeeds "JPS decode"
[ "$(rgb_of first.pam)" = "$(rgb_of pair-ref.ppm 32 32)" ] || fail "a JPS decode shows not frame 0"

out_of "info mpo" | grep -q "result=0 type=56 width=40 height=24 bpp=24 pages=2" || fail "info of an MPO file"
[ "$(out_of "frames mpo" | grep -c 'delay=250')" = 2 ] || fail "MPO frames and delays"
[ "$(rgb_of mpo/000.pam)" = "$(rgb_of right-ref.ppm)" ] || fail "MPO frame 0 is not the second image"
[ "$(rgb_of mpo/001.pam)" = "$(rgb_of left-ref.ppm)" ] || fail "MPO frame 1 is not the first image"
succeeds "MPO first frame"
[ "$(rgb_of mpo-first.pam)" = "$(rgb_of left-ref.ppm)" ] || fail "the MPO first frame is not the first image"
succeeds "MPO page 1"
[ "$(rgb_of page1.pam)" = "$(rgb_of left-ref.ppm)" ] || fail "MPO page 1 is not the first image"

for i in "${!lengths[@]}"; do
  for kind in mpo jps; do
    ends_with_result "info cut$i.$kind" "info of cut.$kind cut to ${lengths[$i]} bytes"
  done
done

[ $failures -eq 0 ] && echo "tvqimg stereo checks passed"
exit $((failures > 0))
