#!/usr/bin/env bash
# Lanczos 3 from 6000 x 4000 to 1920 x 1280 on all cores: our scaling mode 9 against `vips resize`
# (libvips-tools, kernel lanczos3) on the same 24-bit picture, run alternately in one go.
#   bench/scale-vs-vips.sh [release-tree] [runs]
# Medians of wall-clock milliseconds:
#   whole command   both programs read the same PPM file, resize it and write a PPM file;
#   native format   vips from its own memory-mapped format (.v) to .v, its fastest road;
#   scaling only    ours timed inside the program (NImage::ResizeInto), vips's own evaluation time of the
#                   native-format run (--vips-progress), which still includes reading and writing.
# Peak memory is the largest resident set of one run (GNU time).
set -euo pipefail

tree=${1:-build/release}
runs=${2:-9}
bench="$tree/bench/bench_scale"
[ -x "$bench" ] || { echo "no $bench: build the release tree first (make release)" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips not found: scripts/install-deps.sh installs libvips-tools" >&2; exit 2; }
gnutime=/usr/bin/time
[ -x "$gnutime" ] || gnutime=""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write-picture "$work/in.ppm"
vips copy "$work/in.ppm" "$work/in.v"

now_ns() { date +%s%N; }

# timed NAME COMMAND...: appends the wall time in ms to NAME.ms, the peak resident set in KiB to
# NAME.kib and the command's output to NAME.out.
timed() {
    local name=$1
    shift
    local start stop
    start=$(now_ns)
    if [ -n "$gnutime" ]; then
        "$gnutime" -f "%M" -o "$work/peak" "$@" >>"$work/$name.out" 2>&1
        cat "$work/peak" >>"$work/$name.kib"
    else
        "$@" >>"$work/$name.out" 2>&1
        echo 0 >>"$work/$name.kib"
    fi
    stop=$(now_ns)
    echo $(((stop - start) / 1000000)) >>"$work/$name.ms"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One round first to warm the caches; then the counted rounds, the three commands in turn.
for ((i = 0; i <= runs; i++)); do
    [ "$i" -eq 1 ] && rm -f "$work"/*.ms "$work"/*.kib "$work"/*.out
    timed ours "$bench" --resize-ppm "$work/in.ppm" "$work/ours.ppm" 1920 1280 9
    timed vips vips resize "$work/in.ppm" "$work/vips.ppm" 0.32 --kernel lanczos3
    timed native vips resize "$work/in.v" "$work/vips.v" 0.32 --kernel lanczos3 --vips-progress
done
vipsheader "$work/vips.ppm" | grep -q '1920x1280' || { echo "vips made another size" >&2; exit 1; }

ours=$(median <"$work/ours.ms")
vips=$(median <"$work/vips.ms")
native=$(median <"$work/native.ms")
ours_inner=$(grep -o '[0-9.]* ms$' "$work/ours.out" | sed 's/ ms//' | median)
vips_inner=$(tr '\r' '\n' <"$work/native.out" | grep -o 'done in [0-9.]*s' | grep -o '[0-9.]*' |
    awk '{ print $1 * 1000 }' | median)
mib() { echo $(($(median <"$work/$1.kib") / 1024)); }

echo "6000x4000 24-bit -> 1920x1280, Lanczos 3, $(nproc) cores, medians of $runs runs"
printf '  %-36s %7s ms   peak %4s MiB\n' "ours, whole command (PPM to PPM)" "$ours" "$(mib ours)"
printf '  %-36s %7s ms   peak %4s MiB\n' "vips, whole command (PPM to PPM)" "$vips" "$(mib vips)"
printf '  %-36s %7s ms   peak %4s MiB\n' "vips, native format (.v to .v)" "$native" "$(mib native)"
printf '  %-36s %7s ms   %s MP/s\n' "ours, scaling only" "$ours_inner" \
    "$(awk -v t="$ours_inner" 'BEGIN { printf "%.0f", 24 / (t / 1000) }')"
printf '  %-36s %7s ms\n' "vips, its evaluation (.v to .v)" "$vips_inner"
fastest=$((vips < native ? vips : native))
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "as fast or faster" : "slower" }'; }
echo "  whole command: ours is $(verdict "$ours" "$fastest") than vips's fastest whole command"
echo "  scaling:       ours is $(verdict "$ours_inner" "$vips_inner") than vips's own evaluation"
