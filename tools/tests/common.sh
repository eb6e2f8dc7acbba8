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
