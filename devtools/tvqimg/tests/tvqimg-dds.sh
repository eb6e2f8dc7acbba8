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

# For each pair of a DDS file and our PAM of it, the largest difference of any channel between
# the PAM and Pillow's decode of the DDS file, one line each ("?" when one cannot be read); colours
# of pixels transparent in either are not compared.
worst_differences() { # dds pam [dds pam...]
  /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
def worst(dds, pam):
    ref = Image.open(dds).convert("RGBA")
    data = open(pam, "rb").read()
    header, body = data.split(b"ENDHDR\n", 1)
    depth = int(header.split(b"DEPTH ")[1].split(b"\n")[0])
    worst = 0
    for i, theirs in enumerate(ref.getdata()):
        ours = tuple(body[i * depth:(i + 1) * depth]) + ((255,) if depth == 3 else ())
        worst = max(worst, abs(ours[3] - theirs[3]))
        if ours[3] and theirs[3]:
            worst = max(worst, *(abs(a - b) for a, b in zip(ours[:3], theirs[:3])))
    return worst
for dds, pam in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        print(worst(dds, pam))
    except Exception:
        print("?")
PY
}

# Each kind: its file, its info line and its decode, held to Pillow's within the tolerance.
# 5- and 6-bit channels are widened by repeating their high bits, as Pillow does; the
# interpolated entries may round apart.
kinds=(dxt1 dxt5 bgra)
declare -A options=([dxt1]="-define dds:compression=dxt1" [dxt5]="-define dds:compression=dxt5"
                    [bgra]="-define dds:compression=none")
declare -A tolerance=([dxt1]=1 [dxt5]=1 [bgra]=0)
made=()
for kind in "${kinds[@]}"; do
  /usr/bin/convert "$work/source.pam" ${options[$kind]} -define dds:mipmaps=0 "$work/$kind.dds" ||
    { fail "$kind: ImageMagick"; continue; }
  made+=("$kind")
  expect_info "$work/$kind.dds" "result=0 type=48 width=13 height=9 bpp=32 pages=0"
  queue "decode $kind" decode "$work/$kind.dds" "$work/$kind.pam"
done

# A file named .dds that is none: the plug-in's answer comes back.
printf 'not a picture at all, only text\n' > "$work/text.dds"
queue "info text" info "$work/text.dds"
run_queued

[ "$(status_of "info text")" = 0 ] && fail "info of text succeeded"
case "$(out_of "info text")" in result=0*) fail "info text: $(out_of "info text")" ;; esac

decoded=() pairs=()
for kind in "${made[@]}"; do
  if [ "$(status_of "decode $kind")" = 0 ]; then
    decoded+=("$kind") pairs+=("$work/$kind.dds" "$work/$kind.pam")
  else
    fail "decode $kind"
  fi
done
if [ ${#decoded[@]} -gt 0 ]; then
  mapfile -t worst < <(worst_differences "${pairs[@]}")
  for i in "${!decoded[@]}"; do
    kind=${decoded[$i]} w=${worst[$i]:-?}
    [[ $w =~ ^[0-9]+$ ]] && [ "$w" -le "${tolerance[$kind]}" ] || fail "decode $kind: differs from Pillow by $w"
  done
fi

[ $failures -eq 0 ] && echo "tvqimg-dds: all passed"
exit $((failures > 0))
