#!/usr/bin/env bash
# tvqimg cache on a thumbnail cache written here byte by byte in the cache's own format: the line of
# each record, a picture red above blue that comes back red above, no picture for a free record,
# and damaged files that end with a result.
# usage: tvqimg-cache.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work cache
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# The two files under BASE: a record of "/a.jpg" (1234 bytes, 4000 x 3000 x 24, rating 3) and a
# free record, both naming one raw entry of 1 x 2 pixels, red above blue. Paths and raw rows pass
# through the settings store's byte permutation. DAMAGE: "count" claims 10^9 records, "size" makes
# the entry 65536 x 65536, "cut" ends the catalogue inside the second record.
write_cache() { # base damage
  python3 - "$1" "$2" <<'PY'
import os, struct, sys
P = bytes.fromhex(
    "0089314E1DE4FD1C4D090A8A180D786D75BE4A3C21C3AFE70CB6A5CD07046941"
    "201422A743F55A273F4FD2D59A38586EBD02F3AE49B1EE7F2D94E37413828F28"
    "C41F70249BCBBF51A83412AA8D0803297A47F8CACE8CFAD32EA226B86760ECBB"
    "5DC89681837DE05CBA1E6B6A9E0F2FEA42CFB5EF3B10B9D40EB450C6C965F937"
    "E1633D64ACE5B7F2EB010BD6554CAB3EA3F6FE9739D76293A1A92C44EDFC6CC5"
    "BC985990F01AE82348994B8E84C13316D135FBF4797219865B76685FA0301146"
    "D0ADE915409F7BE6617C5345F11B5471C0B02A57772B8B95DBDAD9D8DFDEDDDC"
    "6680F73A0585C717A6C26F885E9C3673A4CC8732B32591E2527E56B29D0692FF")
base, damage = sys.argv[1], sys.argv[2]
def text(t, permuted=False):
    b = t.encode("utf-16-le")
    return struct.pack("<H", len(t)) + (bytes(P[c] for c in b) if permuted else b)
def record(path, size, w, h, rating, length):
    return (text(path, True) + struct.pack("<IIQQIIIB", 7, 8, size, 0, length, w, h, 24) + text("JPEG") +
            b"\0" + text("") + struct.pack("<HIIB", 0, 0, 0, rating) + text("") + bytes(37))
# Rows bottom-up, blue, green, red, padded to 4: blue below, red above.
rows = bytes([0xE0, 0x30, 0x10, 0, 0x20, 0x40, 0xD0, 0])
w, h = (65536, 65536) if damage == "size" else (1, 2)
entry = "TVQDBIMG".encode("utf-16-le") + struct.pack("<III", w, h, 0) + bytes(P[c] for c in rows)
records = record("/a.jpg", 1234, 4000, 3000, 3, len(entry)) + record("?!*", 0, 0, 0, 0, len(entry))
count = 10**9 if damage == "count" else 2
catalog = "TVQDB7".encode("utf-16-le") + struct.pack("<I", count) + records
if damage == "cut":
    catalog = catalog[:-20]
folder = os.path.join(base, "Orvanta", "Orvanta Vistrel Quelt 27", "Cache")
os.makedirs(folder)
open(os.path.join(folder, "TVQ.DBC"), "wb").write(catalog)
open(os.path.join(folder, "TVQ.DBT"), "wb").write(entry)
PY
}

write_cache base none
cache=base/Orvanta/"Orvanta Vistrel Quelt 27"/Cache
cp "$cache/TVQ.DBC" catalog.before
mkdir out
"$tool" cache base out > lines.txt 2> err.txt
status=$?
[ $status -eq 0 ] || fail "cache: status $status: $(head -c 300 err.txt)"
expected=$(printf '0\t/a.jpg\t1234\t4000\t3000\t24\t1\t2\t0\t3\n1\t?!*\t0\t0\t0\t24\t1\t2\t0\t0')
[ "$(cat lines.txt)" = "$expected" ] || fail "cache lines: $(cat lines.txt)"
# Upright: the file's first row is the red one.
[ "$(hex_of < out/00000.ppm)" = "$(printf 'P6\n1 2\n255\n\xd0\x40\x20\x10\x30\xe0' | hex_of)" ] ||
  fail "thumbnail: $(hex_of < out/00000.ppm)"
[ ! -e out/00001.ppm ] || fail "a free record wrote a picture"
cmp -s "$cache/TVQ.DBC" catalog.before || fail "reading changed the catalogue"

write_cache count count
"$tool" cache count > count.txt 2> count.err
[ $? -eq 0 ] || fail "count: $(head -c 300 count.err)"
[ "$(wc -l < count.txt)" -eq 2 ] || fail "a count of 10^9 over two records: $(cat count.txt)"

write_cache size size
mkdir size-out
"$tool" cache size size-out > size.txt 2> size.err
[ $? -eq 1 ] || fail "a 65536 x 65536 entry did not fail its read"
[ -z "$(ls size-out)" ] || fail "a 65536 x 65536 entry wrote a picture"
grep -q "^0	/a.jpg	1234	4000	3000	24	65536	65536	0	3$" size.txt || fail "size: $(cat size.txt)"

write_cache cut cut
"$tool" cache cut > cut.txt 2> cut.err
[ $? -eq 0 ] || fail "cut: $(head -c 300 cut.err)"
[ "$(wc -l < cut.txt)" -eq 1 ] || fail "a catalogue cut inside its second record: $(cat cut.txt)"

[ $failures -eq 0 ] && echo "tvqimg cache: all checks passed"
exit $((failures > 0))
