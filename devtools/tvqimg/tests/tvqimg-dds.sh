#!/usr/bin/env bash
# tvqimg on DDS files made here by ImageMagick: they open through the plug-in host and TVQ_DDS in
# "PlugIns" beside tvqimg, as the program opens them, and decode as Pillow decodes them.
# usage: tvqimg-dds.sh path/to/tvqimg
set -u
tool=$1
. "$(dirname "$0")/common.sh"
start_work dds

[ -f "$(dirname "$tool")/PlugIns/TVQ_DDS.so" ] || { echo "FAIL: no PlugIns/TVQ_DDS.so beside $tool"; exit 1; }

# A 13 x 9 picture with a colour ramp and alpha falling down the rows.
perl -e '
  binmode STDOUT; print "P7\nWIDTH 13\nHEIGHT 9\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for my $y (0 .. 8) { for my $x (0 .. 12) {
    print chr($x * 20), chr($y * 30), chr((($x + $y) % 3) * 100), chr(255 - $y * 25) } }' > "$work/source.pam"

# The largest difference of any channel between our PAM and Pillow's decode of the DDS file;
# colours of pixels transparent in either are not compared.
worst_difference() { # dds pam
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image
ref = Image.open(sys.argv[1]).convert("RGBA")
data = open(sys.argv[2], "rb").read()
header, body = data.split(b"ENDHDR\n", 1)
depth = int(header.split(b"DEPTH ")[1].split(b"\n")[0])
worst = 0
for i, theirs in enumerate(ref.getdata()):
    ours = tuple(body[i * depth:(i + 1) * depth]) + ((255,) if depth == 3 else ())
    worst = max(worst, abs(ours[3] - theirs[3]))
    if ours[3] and theirs[3]:
        worst = max(worst, *(abs(a - b) for a, b in zip(ours[:3], theirs[:3])))
print(worst)
PY
}

check() { # name convert-options tolerance
  /usr/bin/convert "$work/source.pam" $2 -define dds:mipmaps=0 "$work/$1.dds" || { fail "$1: ImageMagick"; return; }
  line=$("$tool" info "$work/$1.dds")
  [ "$line" = "result=0 type=48 width=13 height=9 bpp=32 pages=0" ] || fail "info $1: $line"
  "$tool" decode "$work/$1.dds" "$work/$1.pam" || { fail "decode $1"; return; }
  worst=$(worst_difference "$work/$1.dds" "$work/$1.pam")
  [ -n "$worst" ] && [ "$worst" -le "$3" ] || fail "decode $1: differs from Pillow by ${worst:-?}"
}

# 5- and 6-bit channels are widened by repeating their high bits, as Pillow does; the
# interpolated entries may round apart.
check dxt1 "-define dds:compression=dxt1" 1
check dxt5 "-define dds:compression=dxt5" 1
check bgra "-define dds:compression=none" 0

# A file named .dds that is none: the plug-in's answer comes back.
printf 'not a picture at all, only text\n' > "$work/text.dds"
line=$("$tool" info "$work/text.dds") && fail "info of text succeeded"
case "$line" in result=0*) fail "info text: $line" ;; esac

[ $failures -eq 0 ] && echo "tvqimg-dds: all passed"
exit $((failures > 0))
