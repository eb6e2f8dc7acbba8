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

make_pnm P6 67 45 "$work/colour.ppm"
make_pnm P5 40 24 "$work/grey.pgm"
make_pnm P6 3300 24 "$work/wide.ppm"
cjpeg -quality 90 "$work/colour.ppm" > "$work/colour.jpg"
cjpeg -quality 90 -progressive "$work/colour.ppm" > "$work/progressive.jpg"
cjpeg -quality 90 -grayscale "$work/grey.pgm" > "$work/grey.jpg"
cjpeg -quality 75 "$work/wide.ppm" > "$work/wide.jpg"

# info
line=$("$tool" info "$work/colour.jpg")
[ "$line" = "result=0 type=18 width=67 height=45 bpp=24 pages=0" ] || fail "info colour: $line"
line=$("$tool" info "$work/grey.jpg")
[ "$line" = "result=0 type=18 width=40 height=24 bpp=8 pages=0" ] || fail "info grey: $line"
printf 'not a picture at all, only text\n' > "$work/text.jpg"
line=$("$tool" info "$work/text.jpg") && fail "info of text succeeded"
[ "$line" = "result=200 type=0 width=0 height=0 bpp=0 pages=0" ] || fail "info text: $line"

# decode: the same pixels as djpeg, full and DCT-scaled
for name in colour progressive grey; do
  "$tool" decode "$work/$name.jpg" "$work/$name.pam" || fail "decode $name"
  djpeg -pnm "$work/$name.jpg" > "$work/$name.ref"
  same_pixels "decode $name" "$work/$name.ref" "$work/$name.pam"
done
head -c 80 "$work/colour.pam" | grep -q "TUPLTYPE RGB" || fail "decode: no RGB tuple type"
"$tool" decode "$work/wide.jpg" "$work/wide-thumb.pam" --thumbnail || fail "decode --thumbnail"
djpeg -scale 1/8 -pnm "$work/wide.jpg" > "$work/wide-thumb.ref"
same_pixels "thumbnail" "$work/wide-thumb.ref" "$work/wide-thumb.pam"
grep -aq "WIDTH 413" "$work/wide-thumb.pam" || fail "thumbnail width"
# rows written as they are decoded and the whole decoded picture give the same file
for name in colour progressive grey; do
  "$tool" decode "$work/$name.jpg" "$work/$name-whole.pam" --page 0 || fail "decode $name --page 0"
  cmp -s "$work/$name.pam" "$work/$name-whole.pam" || fail "decode $name: rows differ from the picture"
done
"$tool" decode "$work/grey.jpg" "$work/grey-thumb.pam" --thumbnail || fail "decode grey --thumbnail"
"$tool" decode "$work/grey.jpg" "$work/grey-thumb-whole.pam" --thumbnail --page 0 || fail "grey --page 0"
cmp -s "$work/grey-thumb.pam" "$work/grey-thumb-whole.pam" || fail "grey thumbnail: rows differ"
"$tool" decode "$work/colour.jpg" "$work/no/folder.pam" 2> "$work/err" && fail "decode into a missing folder"
grep -q "result=104" "$work/err" || fail "unwritable output: $(cat "$work/err")"
"$tool" decode "$work/colour.jpg" "$work/page0.pam" --page 0 || fail "decode --page 0"
same_pixels "page 0" "$work/colour.ref" "$work/page0.pam"
"$tool" decode "$work/colour.jpg" "$work/page1.pam" --page 1 2> "$work/err" && fail "decode --page 1 succeeded"
"$tool" decode "$work/missing.jpg" "$work/missing.pam" 2> "$work/err" && fail "decode of a missing file succeeded"
grep -q "result=103" "$work/err" || fail "missing file: $(cat "$work/err")"

# damaged files end with a result, never with a crash
head -c 2000 "$work/colour.jpg" > "$work/truncated.jpg"
"$tool" decode "$work/truncated.jpg" "$work/truncated.pam" || fail "truncated file"
printf '\xff\xd8\xff\xdb\x00\x43garbage' > "$work/corrupt.jpg"
"$tool" decode "$work/corrupt.jpg" "$work/corrupt.pam" 2> "$work/err"
[ $? -eq 1 ] || fail "corrupt file: exit status"
grep -q "result=" "$work/err" || fail "corrupt file: no result"

# frames
mkdir "$work/frames"
out=$("$tool" frames "$work/colour.jpg" "$work/frames") || fail "frames"
[ "$out" = "frame=0 delay=0" ] || fail "frames output: $out"
same_pixels "frame 0" "$work/colour.ref" "$work/frames/000.pam"

# convert
"$tool" convert "$work/colour.jpg" "$work/q50.jpg" --quality 50 || fail "convert"
djpeg "$work/q50.jpg" > /dev/null || fail "djpeg of the converted file"
"$tool" convert "$work/colour.jpg" "$work/q95.jpg" --quality 95 || fail "convert q95"
[ "$(stat -c %s "$work/q50.jpg")" -lt "$(stat -c %s "$work/q95.jpg")" ] || fail "quality has no effect"
"$tool" convert "$work/colour.jpg" "$work/typed.bin" --type 18 || fail "convert --type 18"
[ "$("$tool" info "$work/typed.bin" | cut -d' ' -f1,2)" = "result=0 type=18" ] || fail "typed output"
"$tool" convert "$work/colour.jpg" "$work/out.hdr" 2> "$work/err" && fail "convert to .hdr succeeded"
grep -q "result=201" "$work/err" || fail "convert .hdr: $(cat "$work/err")"
[ -e "$work/out.hdr" ] && fail "convert .hdr wrote a file"

"$tool" 2> /dev/null; [ $? -eq 2 ] || fail "usage"
help=$("$tool" --help) || fail "--help"
for verb in info decode frames convert; do
  grep -q "^  tvqimg $verb " <<< "$help" || fail "--help lists no $verb"
done

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvqimg JPEG checks passed"
