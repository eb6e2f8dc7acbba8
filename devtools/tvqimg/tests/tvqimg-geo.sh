#!/usr/bin/env bash
# tvqimg geocode against a loopback HTTPS server of the check's own (a self-signed certificate
# given as the CA file), and tvqimg geotag on JPEG and PNG copies read back with exiftool.
# usage: tvqimg-geo.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
convert=/usr/bin/convert
if ! command -v exiftool > /dev/null || ! command -v openssl > /dev/null || [ ! -x "$convert" ]; then
  echo "exiftool, openssl or imagemagick is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work geo
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem 2> /dev/null
printf '<reversegeocode><addressparts><road>Quai Branly</road><house_number>5</house_number><city>Paris</city>'\
'<country>France</country></addressparts></reversegeocode>' > answer.xml
cat > serve.py << 'PY'
import http.server, ssl, sys
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = open("answer.xml", "rb").read()
        open("request.txt", "a").write(self.path + "\n")
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("cert.pem", "key.pem")
server.socket = context.wrap_socket(server.socket, server_side=True)
open("port.txt", "w").write(str(server.server_port))
server.serve_forever()
PY
python3 serve.py &
server=$!
trap 'kill $server 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s port.txt ] && break; sleep 0.05; done
host=127.0.0.1:$(cat port.txt)

out=$("$tool" geocode --service 0 --host "$host" --cafile cert.pem 48.8583 2.2945)
[ $? -eq 0 ] || fail "geocode failed: $out"
expected=$(printf 'country\tFrance\nstate\t--\ncity\tParis\nstreet\tQuai Branly\nhouse number\t5')
[ "$out" = "$expected" ] || fail "geocode printed: $out"
grep -q '^/reverse?format=xml&lat=48.858300&lon=2.294500&zoom=18&' request.txt || fail "request: $(cat request.txt)"
# Without the certificate the server is not trusted; coordinates beyond the globe are no call.
"$tool" geocode --service 0 --host "$host" 48.8583 2.2945 > /dev/null 2>&1 && fail "untrusted server answered"
"$tool" geocode --host "$host" --cafile cert.pem 91 0 > /dev/null 2>&1
[ $? -eq 2 ] || fail "latitude 91 was taken"

"$convert" -size 16x16 gradient:red-blue -quality 90 photo.jpg
exiftool -q -overwrite_original -Make=Testcam photo.jpg
"$convert" -size 16x16 gradient:red-blue PNG24:photo.png
exiftool -q -overwrite_original -Make=Testcam photo.png
for f in photo.jpg photo.png; do
  "$tool" geotag "$f" -33.8688 151.2093 || fail "geotag $f"
  got=$(exiftool -s -s -s -n -GPSLatitudeRef -GPSLatitude -GPSLongitudeRef -GPSLongitude -Make "$f")
  [ "$got" = "$(printf 'S\n-33.8688\nE\n151.2093\nTestcam')" ] || fail "$f read back: $got"
done
printf 'not a picture' > fake.jpg
"$tool" geotag fake.jpg 1 2 > /dev/null 2>&1 && fail "fake.jpg was tagged"
[ "$(cat fake.jpg)" = "not a picture" ] || fail "fake.jpg changed"

[ $failures -eq 0 ] && echo "geo: all checks passed"
exit $((failures > 0))
