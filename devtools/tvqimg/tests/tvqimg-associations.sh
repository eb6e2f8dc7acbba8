#!/usr/bin/env bash
# tvqimg associations: in private XDG folders, install makes the program the default of the JPEG
# type (as xdg-mime reads it) but not of FAX, and remove takes every name of the program out of
# mimeapps.list again while another program's line stays.
# usage: tvqimg-associations.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work associations
cd "$work" || exit 1
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
mkdir -p "$XDG_CONFIG_HOME"
printf '[Default Applications]\ntext/plain=gedit.desktop;\n' > "$XDG_CONFIG_HOME/mimeapps.list"

queue install associations install
run_queued
expect_status install 0 "the integration is installed"
grep -q $'^TVQ.JPG\t.jpg\timage/jpeg\towned$' <<< "$(out_of install)" || fail "the JPEG kind is owned"
grep -q $'^TVQ.FAX\t.fax\t.*\t-$' <<< "$(out_of install)" || fail "FAX is not in all pictures"
grep -q $'^AUTOPLAY\t\t\tregistered$' <<< "$(out_of install)" || fail "the AutoPlay entry is registered"
[ "$(xdg-mime query default image/jpeg 2> /dev/null)" = "orvanta-vistrel-quelt-27.desktop" ] ||
  fail "xdg-mime names the program for JPEG"

queue remove associations remove
queue wrong associations again
run_queued
expect_status remove 0 "the integration is removed"
expect_status wrong 2 "an unknown action is a wrong call"
grep -q 'owned' <<< "$(out_of remove)" && fail "nothing is owned after the removal"
[ "$(cat "$XDG_CONFIG_HOME/mimeapps.list")" = "$(printf '[Default Applications]\ntext/plain=gedit.desktop;')" ] ||
  fail "another program's line stays and ours are gone"
[ -e "$XDG_DATA_HOME/applications/orvanta-vistrel-quelt-27.desktop" ] && fail "the entry is removed"
[ $failures -eq 0 ]
