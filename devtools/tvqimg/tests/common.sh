# What the tvqimg checks share; sourced by each of them.

# A fresh folder $work for the check's files, removed when the check ends.
start_work() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/tvqimg_$1_$$_XXXX")
  trap 'rm -rf "$work"' EXIT
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tvqimg commands of a check run in one process (tvqimg batch), so that the check starts the
# sanitized program once. `queue NAME VERB ARGS...` adds a command; `after CHECK ARGS...` keeps a
# check for when the queued commands have run; `run_queued` runs them, then the checks kept.
# status_of, out_of and err_of give a command's exit status ("none" when the process ended in it),
# its standard output and its standard error. Every command writes files of its own, since all of
# them run before any check.
declare -A queued_at=()
pending=()
kept_checks=()
batches=0
queue() { # name verb args...
  local name=$1 IFS=$'\t'; shift
  [ -z "${queued_at[$name]:-}" ] || { echo "queue: $name given twice" >&2; exit 2; }
  pending+=("$name")
  printf '%s\n' "$*" >> "$work/batch$batches.list"
  queued_at[$name]=$work/batch$batches/${#pending[@]}
}
after() { # check args...
  local check
  printf -v check '%q ' "$@"
  kept_checks+=("$check")
}
run_queued() {
  local dir=$work/batch$batches status name check checks=("${kept_checks[@]}")
  mkdir "$dir"
  "$tool" batch "$dir.list" "$dir" > "$dir.log" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "tvqimg batch ended with status $status: $(head -c 4000 "$dir.log")"
  for name in "${pending[@]}"; do
    [ -f "${queued_at[$name]}.status" ] && continue
    fail "tvqimg ended in \"$name\": $(head -c 4000 "${queued_at[$name]}.err" 2> /dev/null)"
    break
  done
  pending=() kept_checks=()
  batches=$((batches + 1))
  for check in "${checks[@]}"; do eval "$check"; done
}
# A file's text through the shell alone: the checks read hundreds of small files, and a process
# for each costs more than the check.
text_of() { # file
  local text=
  [ -f "$1" ] && IFS= read -r -d '' text < "$1"
  printf '%s' "$text"
}
status_of() { [ -f "${queued_at[$1]}.status" ] && text_of "${queued_at[$1]}.status" || echo none; }
out_of() { text_of "${queued_at[$1]}.out"; }
err_of() { text_of "${queued_at[$1]}.err"; }
# Whether the command ended with the status expected.
expect_status() { # name status what
  [ "$(status_of "$1")" = "$2" ] && return
  fail "$3 (status $(status_of "$1"))"
  return 1
}
succeeds() { expect_status "$1" 0 "$1"; }
# Whether a command on a damaged file ended with a result (0 or 1), not a crash.
ends_with_result() { # name what
  case "$(status_of "$1")" in 0 | 1) ;; *) fail "$2 (status $(status_of "$1"))" ;; esac
}
# Whether a failed command reported the result expected.
expect_result() { # name result what
  grep -q "result=$2\b" "${queued_at[$1]}.err" 2> /dev/null || fail "$3: $(err_of "$1" | head -c 300)"
}

# Standard input as hex.
hex_of() { perl -e 'local $/; binmode STDIN; print unpack("H*", <STDIN>), "\n"'; }

# The samples of a PAM file as hex.
pam_samples() { # file
  perl -e 'local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
           $d =~ /ENDHDR\n/ or die; print unpack("H*", substr($d, $+[0])), "\n"' "$1"
}

# A command's output, made once per run: the checks compare many of our outputs with the same
# reference tool's reading of a file, which stays as it is.
once() { # command args...
  local key=${*//$work\//} memo
  key=${key//\//%}
  memo=$work/once/${key// /+}
  [ -f "$memo" ] || { mkdir -p "$work/once"; "$@" > "$memo"; }
  text_of "$memo"
}

# The samples of a picture as ImageMagick decodes it, as hex: FORMAT rgb or rgba, options after
# the file's name.
magick_hex() { # format file [options...]
  "$convert" "$2" "${@:3}" -depth 8 "$1":- | hex_of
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

# tvqimg's info line of a file, queued; checked against the one expected once it has run.
expect_info() { # file expected-line
  queue "info $1" info "$1"
  after expect_info_line "$1" "$2"
}
expect_info_line() { # file expected-line
  [ "$(out_of "info $1")" = "$2" ] || fail "info ${1##*/}: $(out_of "info $1")"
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
    *) once magick_hex rgb "$1" -alpha off ;;
  esac
}
