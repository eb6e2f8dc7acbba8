# What the tvqimg checks share; sourced by each of them.

# A fresh folder $work for the check's files, removed when the check ends.
start_work() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/tvqimg_$1_$$_XXXX")
  trap 'rm -rf "$work"' EXIT
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Standard input as hex.
hex_of() { perl -e 'local $/; binmode STDIN; print unpack("H*", <STDIN>), "\n"'; }

# The samples of a PAM file as hex.
pam_samples() { # file
  perl -e 'local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
           $d =~ /ENDHDR\n/ or die; print unpack("H*", substr($d, $+[0])), "\n"' "$1"
}

# A PPM test picture of at most 240 colours: frame k of a pattern.
pattern_ppm() { # width height k file
  perl -e '
    my ($w, $h, $k) = @ARGV; binmode STDOUT; print "P6\n$w $h\n255\n";
    for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) {
      print chr((($x % 12) * 20 + $k * 40) % 256), chr((($y % 10) * 25) % 256), chr($k * 60 % 256) } }' \
    "$1" "$2" "$3" > "$4"
}

# Whether two pictures have the same RGB samples, as the check's own rgb_of reads them.
same_pixels() { # what reference ours
  if [ "$(rgb_of "$2")" != "$(rgb_of "$3")" ]; then fail "$1: pixels differ"; fi
}

# Whether tvqimg's info line of a file is the one expected.
expect_info() { # file expected-line
  local line; line=$("$tool" info "$1")
  [ "$line" = "$2" ] || fail "info $(basename "$1"): $line"
}

# A 23 x 11 picture whose every pixel differs from its neighbours in each channel.
ramp_ppm() { # file
  perl -e '
    my ($w, $h) = (23, 11); binmode STDOUT; print "P6\n$w $h\n255\n";
    for my $y (0 .. $h - 1) { for my $x (0 .. $w - 1) {
      print chr(($x * 11) % 256), chr(($y * 23) % 256), chr(($x * $y) % 256) } }' > "$1"
}

# The RGB samples of a PAM of ours, or of any picture ImageMagick reads, without its alpha.
flat_rgb_of() { # file
  case "$1" in
    *.pam) pam_samples "$1" ;;
    *) "$convert" "$1" -alpha off -depth 8 rgb:- | hex_of ;;
  esac
}
