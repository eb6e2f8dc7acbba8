#!/usr/bin/env bash
# tvqimg mail through a private XDG configuration whose mailto handler is a recording script: the
# message's fields reach it as one mailto address, attachments with any characters in their
# names; a missing attachment hands nothing over.
# usage: tvqimg-mail.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
if ! command -v xdg-email > /dev/null; then
  echo "xdg-utils is not installed (scripts/install-deps.sh)"
  exit 0
fi
. "$(dirname "$0")/common.sh"
start_work mail
cd "$work" || exit 1
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/data DISPLAY=:97
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION BROWSER MAILER
mkdir -p "$HOME" config data/applications
printf '[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n' > config/mimeapps.list
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/record.txt"\n' "$work" > record.sh
chmod +x record.sh
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s/record.sh %%u\nMimeType=x-scheme-handler/mailto;\n' \
  "$work" > data/applications/recorder.desktop
odd="it's \"\$(touch pwned)\"; \`x\` & y.jpg"
printf 'x' > "$odd"
printf 'y' > plain.jpg

"$tool" mail --to anna@example.org --subject 'Two pictures' plain.jpg "$odd" 2> err.txt || fail "mail: $(cat err.txt)"
record=$(cat record.txt 2> /dev/null)
case "$record" in
  "mailto:anna@example.org?subject=Two%20pictures&attach="*) ;;
  *) fail "record: $record" ;;
esac
[ "$(grep -o 'attach=' record.txt | wc -l)" = 2 ] || fail "attachments: $record"
[ -e pwned ] && fail "a file name was run by a shell"
rm -f record.txt
"$tool" mail --to anna@example.org missing.jpg 2> err.txt && fail "a missing attachment was handed over"
grep -q 'Error: 11' err.txt || fail "missing attachment message: $(cat err.txt)"
[ -e record.txt ] && fail "the composer ran for a missing attachment"

[ $failures -eq 0 ] && echo "mail: all checks passed"
exit $((failures > 0))
