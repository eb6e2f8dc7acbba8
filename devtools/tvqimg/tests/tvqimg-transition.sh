#!/usr/bin/env bash
# tvqimg transition: the accelerated renderer's frames between two pictures: the cross fade's first
# and last frame, the frame counts of the other kinds, and the refusals.
# usage: tvqimg-transition.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
  echo "imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work transition
cd "$work" || exit 1

"$convert" -size 64x48 xc:'rgb(240,0,0)' PNG24:old.png
"$convert" -size 64x48 xc:'rgb(0,0,240)' PNG24:new.png
# Wider than ImageMagick's policy allows: written by hand, one filter byte and RGB per row.
python3 - <<'PNG'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
w, h = 20000, 10
rows = b"".join(b"\0" + b"\0\0\xf0" * w for _ in range(h))
with open("wide.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PNG

queue first transition old.png new.png 1 1 first.png
queue last transition old.png new.png 1 0 last.png
queue short transition old.png new.png 0 0 short.png
queue slide transition old.png new.png 3 15 slide.png --backwards
queue scale transition old.png new.png 4 0 scale.png
queue turn transition old.png new.png 5 0 turn.png
queue beyond transition old.png new.png 1 31 never.png
queue bad-kind transition old.png new.png 6 1 never.png
queue bad-flag transition old.png new.png 1 1 never.png --sideways
queue wide transition old.png wide.png 1 1 never.png
run_queued

for name in first last short slide scale turn; do succeeds "$name"; done
expect_status beyond 1 "a frame after the last"
expect_status bad-kind 2 "a kind beyond 5"
expect_status bad-flag 2 "an unknown flag"
expect_status wide 1 "a picture beyond the largest bitmap"
case "$(err_of wide)" in *"no bitmap"*) ;; *) fail "wide: $(err_of wide)" ;; esac
frames_are() { # name count
  case "$(out_of "$1")" in *"frames=$2"*) ;; *) fail "$1: $(out_of "$1")" ;; esac
}
frames_are first 30
frames_are short 7
frames_are slide 30
frames_are scale 17
frames_are turn 138
pixel() { "$convert" "$1" -format "%[pixel:p{$2}]" info:; }
# The first of 30 frames shows the new picture at 1/30 over the old one, the last the new one alone.
case "$(pixel first.png 32,24)" in "srgb(232,0,8)" | "srgb(232,0,7)" | "srgb(231,0,8)") ;;
  *) fail "first frame: $(pixel first.png 32,24)" ;; esac
[ "$(pixel last.png 32,24)" = "srgb(0,0,240)" ] || fail "last frame: $(pixel last.png 32,24)"
[ "$(pixel scale.png 32,24)" = "srgb(0,0,240)" ] || fail "scale fade's end: $(pixel scale.png 32,24)"
# Halfway the slide has moved the old picture a whole width to the right: the new one shows under
# the shadow that follows the old picture, clear at its left edge and dark at its right.
[ "$(pixel slide.png 0,24)" = "srgb(0,0,240)" ] || fail "slide, left: $(pixel slide.png 0,24)"
[ "$(pixel slide.png 60,24)" = "srgb(0,0,12)" ] || fail "slide, right: $(pixel slide.png 60,24)"

[ "$failures" -eq 0 ] && echo "tvqimg transition: all checks passed"
exit $((failures > 0))
