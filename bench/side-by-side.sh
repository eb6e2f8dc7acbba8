# Shared pieces of the side-by-side benchmark scripts; sourced, not run.

# A work folder NAME on a memory file system where there is one, removed at exit; sets base and work.
make_work() {
  base=/dev/shm
  [ -w "$base" ] || base=${TMPDIR:-/tmp}
  work=$(mktemp -d "$base/tvq_$1_bench_XXXX")
  trap 'rm -rf "$work"' EXIT
}

# A 6000 x 4000 test photograph as PPM on standard output: smooth shading with fine texture
# (64 template rows recombined).
test_photo() {
perl -e '
  my ($w, $h) = (6000, 4000); binmode STDOUT; print "P6\n$w $h\n255\n";
  my @t; my $s = 12345;
  for my $k (0 .. 63) { my $r = "";
    for my $x (0 .. $w - 1) { $s = ($s * 1103515245 + 12345) & 0x7fffffff; my $n = ($s >> 16) % 48;
      my $b = int(128 + 90 * sin($x / 300 + $k / 9));
      $r .= pack("C3", ($b + $n) & 255, (255 - $b + $n / 2) & 255, (($x >> 4) + $k * 3 + $n) & 255) }
    push @t, $r }
  for my $y (0 .. $h - 1) { my $r = $t[$y % 61]; my $o = (($y * 37) % $w) * 3;
    print substr($r, $o), substr($r, 0, $o) }'
}

# Times of each case in microseconds, appended by run CASE COMMAND...
now() { date +%s%N; }
declare -A times
run() { # case command...
  local name=$1; shift
  local start; start=$(now)
  "$@" > /dev/null
  times[$name]+="$(( ($(now) - start) / 1000 )) "
}

# The median and the best of a case's times.
median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
best() { tr ' ' '\n' <<< "$1" | grep . | sort -n | head -1; }

# Prints a case of ours beside its reference (medians and bests) and holds the ratio of the
# medians to the bar; bar "none" shows the case only. A case above its bar sets status to 1.
status=0
ms() { awk -v v="$1" 'BEGIN {printf "%.1f", v / 1000}'; }
compare() { # label ours reference bar
  local ours ref ratio verdict
  ours=$(median "${times[$2]}")
  ref=$(median "${times[$3]}")
  ratio=$(awk -v a="$ours" -v b="$ref" 'BEGIN {printf "%.3f", a / b}')
  if [ "$4" = none ]; then
    verdict="(shown only)"
  else
    verdict=$(awk -v r="$ratio" -v bar="$4" 'BEGIN {print (r <= bar) ? "ok" : "ABOVE THE BAR"}')
    [ "$verdict" = ok ] || status=1
  fi
  printf '%-32s tvqimg %8s ms (best %8s)   reference %8s ms (best %8s)   %sx  bar %s  %s\n' "$1" "$(ms "$ours")" \
    "$(ms "$(best "${times[$2]}")")" "$(ms "$ref")" "$(ms "$(best "${times[$3]}")")" "$ratio" "$4" "$verdict"
}
