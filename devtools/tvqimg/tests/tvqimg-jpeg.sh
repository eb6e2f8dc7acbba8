#!/usr/bin/env bash
# tvqimg on JPEG files made here by cjpeg, checked against djpeg, the library's own decoder.
# usage: tvqimg-jpeg.sh path/to/tvqimg
set -u
tool=$1
. "$(dirname "$0")/common.sh"
start_work jpeg

# A PPM or PGM test picture: a colour ramp of the given size.
make_pnm() { # kind(P6|P5) width height file
  perl -e '
    my ($kind, $w, $h) = @ARGV; my $c = $kind eq "P6" ? 3 : 1;
    binmode STDOUT; print "$kind\n$w $h\n255\n";
    for my $y (0 .. $h - 1) { my $row = "";
      for my $x (0 .. $w - 1) { for my $k (0 .. $c - 1) { $row .= chr(($x * 7 + $y * 3 + $k * 85) % 256) } }
      print $row }' "$1" "$2" "$3" > "$4"
}

# The samples of a PNM or PAM file as RGB (grey widened), one line of hex per file.
rgb_of() {
  perl -e '
    local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
    my ($c, $body);
    if ($d =~ /^P7\n/) { $d =~ /DEPTH (\d+)\n.*?ENDHDR\n/s or die; $c = $1; $body = substr($d, $+[0]); }
    elsif ($d =~ /^(P[56])\s+\d+\s+\d+\s+\d+\s/) { $c = $1 eq "P6" ? 3 : 1; $body = substr($d, $+[0]); }
    else { die "not a PNM" }
    if ($c == 1) { $body =~ s/(.)/$1$1$1/gs }
    print unpack("H*", $body), "\n";' "$1"
}

same_pixels() { # what reference ours
  if [ "$(rgb_of "$2")" != "$(rgb_of "$3")" ]; then fail "$1: pixels differ from djpeg"; fi
}

# The files, and djpeg's decoding of each.
# The thumbnail's 1/8 scale needs a picture more than eight times the thumbnail's width.
make_pnm P6 67 45 "$work/colour.ppm"
make_pnm P5 40 24 "$work/grey.pgm"
make_pnm P6 3300 24 "$work/wide.ppm"
cjpeg -quality 90 "$work/colour.ppm" > "$work/colour.jpg"
cjpeg -quality 90 -progressive "$work/colour.ppm" > "$work/progressive.jpg"
cjpeg -quality 90 -grayscale "$work/grey.pgm" > "$work/grey.jpg"
cjpeg -quality 75 "$work/wide.ppm" > "$work/wide.jpg"
for name in colour progressive grey; do
  djpeg -pnm "$work/$name.jpg" > "$work/$name.ref"
done
djpeg -scale 1/8 -pnm "$work/wide.jpg" > "$work/wide-thumb.ref"
printf 'not a picture at all, only text\n' > "$work/text.jpg"
head -c 2000 "$work/colour.jpg" > "$work/truncated.jpg"
printf '\xff\xd8\xff\xdb\x00\x43garbage' > "$work/corrupt.jpg"
mkdir "$work/frames"

# info
queue "info colour" info "$work/colour.jpg"
queue "info grey" info "$work/grey.jpg"
queue "info text" info "$work/text.jpg"
# decode: the same pixels as djpeg, full and DCT-scaled; rows written as they are decoded and the
# whole decoded picture give the same file
for name in colour progressive grey; do
  queue "decode $name" decode "$work/$name.jpg" "$work/$name.pam"
  queue "decode $name --page 0" decode "$work/$name.jpg" "$work/$name-whole.pam" --page 0
done
queue "decode --thumbnail" decode "$work/wide.jpg" "$work/wide-thumb.pam" --thumbnail
queue "decode grey --thumbnail" decode "$work/grey.jpg" "$work/grey-thumb.pam" --thumbnail
queue "grey --page 0" decode "$work/grey.jpg" "$work/grey-thumb-whole.pam" --thumbnail --page 0
queue "decode into a missing folder" decode "$work/colour.jpg" "$work/no/folder.pam"
queue "decode --page 0" decode "$work/colour.jpg" "$work/page0.pam" --page 0
queue "decode --page 1" decode "$work/colour.jpg" "$work/page1.pam" --page 1
queue "decode of a missing file" decode "$work/missing.jpg" "$work/missing.pam"
# damaged files end with a result, never with a crash
queue "truncated file" decode "$work/truncated.jpg" "$work/truncated.pam"
queue "corrupt file" decode "$work/corrupt.jpg" "$work/corrupt.pam"
# frames
queue frames frames "$work/colour.jpg" "$work/frames"
# convert
queue convert convert "$work/colour.jpg" "$work/q50.jpg" --quality 50
queue "convert q95" convert "$work/colour.jpg" "$work/q95.jpg" --quality 95
queue "convert --type 18" convert "$work/colour.jpg" "$work/typed.bin" --type 18
queue "typed output" info "$work/typed.bin"
queue "convert to .hdr" convert "$work/colour.jpg" "$work/out.hdr"
# a line of no verb of ours is refused as a wrong call
queue "no such verb" nosuchverb "$work/colour.jpg"
run_queued

[ "$(out_of "info colour")" = "result=0 type=18 width=67 height=45 bpp=24 pages=0" ] ||
  fail "info colour: $(out_of "info colour")"
[ "$(out_of "info grey")" = "result=0 type=18 width=40 height=24 bpp=8 pages=0" ] ||
  fail "info grey: $(out_of "info grey")"
[ "$(status_of "info text")" = 0 ] && fail "info of text succeeded"
[ "$(out_of "info text")" = "result=200 type=0 width=0 height=0 bpp=0 pages=0" ] ||
  fail "info text: $(out_of "info text")"

for name in colour progressive grey; do
  succeeds "decode $name"
  same_pixels "decode $name" "$work/$name.ref" "$work/$name.pam"
  succeeds "decode $name --page 0"
  cmp -s "$work/$name.pam" "$work/$name-whole.pam" || fail "decode $name: rows differ from the picture"
done
head -c 80 "$work/colour.pam" | grep -q "TUPLTYPE RGB" || fail "decode: no RGB tuple type"
succeeds "decode --thumbnail"
same_pixels "thumbnail" "$work/wide-thumb.ref" "$work/wide-thumb.pam"
grep -aq "WIDTH 413" "$work/wide-thumb.pam" || fail "thumbnail width"
succeeds "decode grey --thumbnail"
succeeds "grey --page 0"
cmp -s "$work/grey-thumb.pam" "$work/grey-thumb-whole.pam" || fail "grey thumbnail: rows differ"
[ "$(status_of "decode into a missing folder")" = 0 ] && fail "decode into a missing folder"
expect_result "decode into a missing folder" 104 "unwritable output"
succeeds "decode --page 0"
same_pixels "page 0" "$work/colour.ref" "$work/page0.pam"
[ "$(status_of "decode --page 1")" = 0 ] && fail "decode --page 1 succeeded"
[ "$(status_of "decode of a missing file")" = 0 ] && fail "decode of a missing file succeeded"
expect_result "decode of a missing file" 103 "missing file"

succeeds "truncated file"
expect_status "corrupt file" 1 "corrupt file: exit status"
err_of "corrupt file" | grep -q "result=" || fail "corrupt file: no result"

succeeds frames
[ "$(out_of frames)" = "frame=0 delay=0" ] || fail "frames output: $(out_of frames)"
same_pixels "frame 0" "$work/colour.ref" "$work/frames/000.pam"

succeeds convert
djpeg "$work/q50.jpg" > /dev/null || fail "djpeg of the converted file"
succeeds "convert q95"
[ "$(stat -c %s "$work/q50.jpg")" -lt "$(stat -c %s "$work/q95.jpg")" ] || fail "quality has no effect"
succeeds "convert --type 18"
[ "$(out_of "typed output" | cut -d' ' -f1,2)" = "result=0 type=18" ] || fail "typed output"
[ "$(status_of "convert to .hdr")" = 0 ] && fail "convert to .hdr succeeded"
expect_result "convert to .hdr" 201 "convert .hdr"
[ -e "$work/out.hdr" ] && fail "convert .hdr wrote a file"
expect_status "no such verb" 2 "a line of no verb"

"$tool" 2> /dev/null; [ $? -eq 2 ] || fail "usage"
help=$("$tool" --help) || fail "--help"
for verb in info decode frames convert batch; do
  grep -q "^  tvqimg $verb " <<< "$help" || fail "--help lists no $verb"
done

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvqimg JPEG checks passed"
