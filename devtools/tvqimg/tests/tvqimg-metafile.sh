#!/usr/bin/env bash
# tvqimg on the metafile-backed formats: our small metafiles, drawing files and PostScript
# previews (the metafile fuzz seeds), by content and by extension.
# usage: tvqimg-metafile.sh path/to/tvqimg
set -u
tool=$1
seeds=$(dirname "$0")/../../../fuzz/corpus/metafile
. "$(dirname "$0")/common.sh"
start_work metafile

expect_info() { # file expected-line
  local line; line=$("$tool" info "$seeds/$1")
  [ "$line" = "$2" ] || fail "info $1: $line"
}
expect_info emf-shapes.emf "result=0 type=8 width=64 height=48 bpp=24 pages=0"
expect_info wmf-plain.wmf "result=0 type=8 width=100 height=50 bpp=24 pages=0"
expect_info dwg-bitmap.dwg "result=0 type=7 width=2 height=2 bpp=8 pages=0"
expect_info dwg-metafile.dwg "result=0 type=7 width=100 height=50 bpp=24 pages=0"
expect_info eps-metafile.eps "result=0 type=9 width=100 height=50 bpp=24 pages=0"

# The plain metafile's left half is black, its right half shows the white background and shapes.
"$tool" decode "$seeds/wmf-plain.wmf" "$work/plain.pam" || fail "decode wmf-plain.wmf"
first=$(pam_samples "$work/plain.pam" | cut -c1-6)
[ "$first" = "000000" ] || fail "wmf-plain.wmf: first pixel $first"
for f in emf-shapes.emf wmf-placeable.wmf dwg-bitmap.dwg eps-metafile.eps; do
  "$tool" decode "$seeds/$f" "$work/$f.pam" || fail "decode $f"
  "$tool" convert "$seeds/$f" "$work/$f.png" || fail "convert $f"
  mkdir -p "$work/frames-$f" && "$tool" frames "$seeds/$f" "$work/frames-$f" || fail "frames $f"
done
# The extension decides for files without a content test: an EMF named .wmf still loads.
cp "$seeds/emf-shapes.emf" "$work/shapes.wmf"
line=$("$tool" info "$work/shapes.wmf")
[ "$line" = "result=0 type=8 width=64 height=48 bpp=24 pages=0" ] || fail "info shapes.wmf: $line"
exit $((failures > 0))
