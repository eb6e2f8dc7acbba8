#!/usr/bin/env bash
# tvqimg email through a private XDG configuration whose mailto handler is a recording script:
# three pictures go as one PDF of three pages, a share target gets resized copies, metadata goes
# when asked, and an unloadable picture or a missing mail program ends with status 1 and the text.
# usage: tvqimg-email.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
for needed in xdg-email pdfinfo convert identify; do
  if ! command -v $needed > /dev/null; then
    echo "$needed is not installed (scripts/install-deps.sh)"
    exit 0
  fi
done
. "$(dirname "$0")/common.sh"
start_work email
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/data DISPLAY=:97
export TMPDIR=$work/tmp BROWSER=false
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION MAILER
mkdir -p "$HOME" "$TMPDIR" config data/applications
printf '[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n' > config/mimeapps.list
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/record.txt"\n' "$work" > record.sh
chmod +x record.sh
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s/record.sh %%u\nMimeType=x-scheme-handler/mailto;\n' \
  "$work" > data/applications/recorder.desktop
for name in a b c; do convert -size 40x30 xc:red "$name.jpg"; done
convert -size 400x300 xc:blue wide.png
printf 'not a picture' > broken.png

"$tool" email a.jpg b.jpg c.jpg > out.txt 2> err.txt || fail "email: $(cat err.txt)"
[ "$(wc -l < out.txt)" = 4 ] || fail "printed: $(cat out.txt)"
pdf=$(tail -n 1 out.txt)
[ "$(pdfinfo "$pdf" 2> /dev/null | sed -n 's/^Pages: *//p')" = 3 ] || fail "PDF pages of $pdf"
[ "$(grep -o 'attach=' record.txt | wc -l)" = 1 ] || fail "attachments: $(cat record.txt)"
case "$pdf" in "$TMPDIR"/tvq-mail-*/*) ;; *) fail "not in a private folder: $pdf" ;; esac

rm -f record.txt
"$tool" email --target web --resize 800 wide.png > out.txt 2> err.txt || fail "share: $(cat err.txt)"
[ "$(identify -format '%wx%h' "$(head -n 1 out.txt)")" = 800x600 ] || fail "resized: $(cat out.txt)"
[ -e record.txt ] && fail "a share target ran the mail composer"

if command -v exiftool > /dev/null; then
  exiftool -q -overwrite_original -GPSLatitude=48.1 -GPSLatitudeRef=N a.jpg
  "$tool" email --each --remove-metadata a.jpg > out.txt 2> err.txt || fail "strip: $(cat err.txt)"
  [ -z "$(exiftool -q -q -s -EXIF:all -GPS:all "$(head -n 1 out.txt)")" ] || fail "metadata kept"
fi

"$tool" email --each broken.png a.jpg > out.txt 2> err.txt && fail "an unloadable picture passed"
grep -q 'Failed to load: .*broken.png' err.txt || fail "load message: $(cat err.txt)"

rm -f config/mimeapps.list data/applications/recorder.desktop record.txt
"$tool" email --each a.jpg > out.txt 2> err.txt && fail "sent without a mail program"
grep -q 'MAPI: Failed to send.' err.txt || fail "send message: $(cat err.txt)"

"$tool" email > /dev/null 2>&1 && fail "no file passed"

[ $failures -eq 0 ] && echo "email: all checks passed"
exit $((failures > 0))
