#!/usr/bin/env bash
# tvqimg upload through the upload library beside tvqimg to a loopback HTTP server of the check's
# own: the link it answers is printed, a refusal and an answer that is no web address are not.
# usage: tvqimg-upload.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work upload
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
cat > serve.py << 'PY'
import http.server
class Answer(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        open("request.bin", "ab").write(body)
        answer = open("answer.txt", "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
open("port.txt", "w").write(str(server.server_port))
server.serve_forever()
PY
python3 serve.py &
server=$!
trap 'kill $server 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s port.txt ] && break; sleep 0.05; done
endpoint=http://127.0.0.1:$(cat port.txt)/post.php
printf 'picture bytes' > photo.jpg

printf 'https://share.example.org/i/abc-1' > answer.txt
out=$("$tool" upload --endpoint "$endpoint" --key test-key photo.jpg 2> err.txt)
[ $? -eq 0 ] && [ "$out" = "https://share.example.org/i/abc-1" ] || fail "upload printed: $out $(cat err.txt)"
grep -q 'picture bytes' request.bin && grep -q 'test-key' request.bin || fail "request: $(head -c 300 request.bin)"
printf -- '-1c' > answer.txt
"$tool" upload --endpoint "$endpoint" --key test-key photo.jpg > out.txt 2> err.txt && fail "-1c was taken"
grep -q -- '-1c Hash invalid.' err.txt || fail "-1c message: $(cat err.txt)"
printf 'file:///etc/passwd' > answer.txt
"$tool" upload --endpoint "$endpoint" --key test-key photo.jpg > out.txt 2> err.txt && fail "a file address was taken"
[ -s out.txt ] && fail "printed: $(cat out.txt)"
[ -f photo.jpg ] || fail "the file was removed"

[ $failures -eq 0 ] && echo "upload: all checks passed"
exit $((failures > 0))
