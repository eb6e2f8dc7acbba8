#!/usr/bin/env bash
# tvqimg on the metafile-backed formats: our small metafiles, drawing files and PostScript
# previews (the metafile fuzz seeds), by content and by extension.
# usage: tvqimg-metafile.sh path/to/tvqimg
set -u
tool=$1
seeds=$(dirname "$0")/../../../fuzz/corpus/metafile
. "$(dirname "$0")/common.sh"
start_work metafile

expect_info "$seeds/emf-shapes.emf" "result=0 type=8 width=64 height=48 bpp=24 pages=0"
expect_info "$seeds/wmf-plain.wmf" "result=0 type=8 width=100 height=50 bpp=24 pages=0"
expect_info "$seeds/dwg-bitmap.dwg" "result=0 type=7 width=2 height=2 bpp=8 pages=0"
expect_info "$seeds/dwg-metafile.dwg" "result=0 type=7 width=100 height=50 bpp=24 pages=0"
expect_info "$seeds/eps-metafile.eps" "result=0 type=9 width=100 height=50 bpp=24 pages=0"

# The plain metafile's left half is black, its right half shows the white background and shapes.
queue "decode wmf-plain.wmf" decode "$seeds/wmf-plain.wmf" "$work/plain.pam"
for f in emf-shapes.emf wmf-placeable.wmf dwg-bitmap.dwg eps-metafile.eps; do
  queue "decode $f" decode "$seeds/$f" "$work/$f.pam"
  queue "convert $f" convert "$seeds/$f" "$work/$f.png"
  mkdir -p "$work/frames-$f"
  queue "frames $f" frames "$seeds/$f" "$work/frames-$f"
done
# The extension decides for files without a content test: an EMF named .wmf still loads.
cp "$seeds/emf-shapes.emf" "$work/shapes.wmf"
expect_info "$work/shapes.wmf" "result=0 type=8 width=64 height=48 bpp=24 pages=0"
run_queued

succeeds "decode wmf-plain.wmf"
first=$(pam_samples "$work/plain.pam" | cut -c1-6)
[ "$first" = "000000" ] || fail "wmf-plain.wmf: first pixel $first"
for f in emf-shapes.emf wmf-placeable.wmf dwg-bitmap.dwg eps-metafile.eps; do
  succeeds "decode $f"
  succeeds "convert $f"
  succeeds "frames $f"
done
exit $((failures > 0))
