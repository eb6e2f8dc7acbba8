#!/usr/bin/env bash
# tvqimg copy-to, move-to and trash: an existing target overwritten, renamed or skipped, two sources
# of one name, a folder merged, a move across file systems (/dev/shm), a literal "*" in a name, a
# path too long, and the trash with its information file.
# usage: tvqimg-fileops.sh path/to/tvqimg
set -u
tool=$(realpath "$1")
. "$(dirname "$0")/common.sh"
start_work fileops
cd "$work" || exit 1
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_DATA_HOME" "$TMPDIR" src/one src/two dst merged/F src/F
printf 'new a' > src/a.jpg
printf 'old a' > dst/a.jpg
printf 'first' > src/one/x.jpg
printf 'second' > src/two/x.jpg
printf 'star' > 'src/a*.jpg'
printf 'ab' > src/ab.jpg
printf 'old f' > merged/F/f.jpg
printf 'new f' > src/F/f.jpg
printf 'g' > src/F/g.jpg
printf 'photo' > photo.jpg
long=$(printf 'd%.0s' $(seq 1 300))

queue "skip" copy-to dst skip src/a.jpg
queue "rename" copy-to dst rename src/a.jpg
queue "twins" copy-to twins overwrite src/one/x.jpg src/two/x.jpg
queue "merge" copy-to merged skip src/F
queue "long" copy-to "$long" overwrite src/a.jpg
queue "missing" move-to dst overwrite src/gone.jpg
queue "star" move-to starred skip 'src/a*.jpg'
queue "trash" trash photo.jpg
queue "bad action" copy-to dst sideways src/a.jpg
after succeeds "skip"
after succeeds "rename"
after succeeds "twins"
after succeeds "merge"
after expect_status "long" 1 "a path of 300 units"
after expect_status "missing" 1 "a missing file moved"
after succeeds "star"
after succeeds "trash"
after expect_status "bad action" 2 "an unknown action"
run_queued

[ "$(cat dst/a.jpg)" = "old a" ] || fail "skip or rename changed the existing target"
[ "$(cat 'dst/a (1).jpg')" = "new a" ] || fail "rename did not give a (1).jpg"
[ "$(cat twins/x.jpg)" = "first" ] && [ "$(cat 'twins/x (1).jpg')" = "second" ] || fail "two sources of one name"
[ "$(cat merged/F/f.jpg)" = "old f" ] && [ "$(cat merged/F/g.jpg)" = "g" ] || fail "the merge under skip"
[ -f starred/'a*.jpg' ] && [ -f src/ab.jpg ] || fail "a literal * moved other files"
[ -f src/a.jpg ] || fail "a refused copy lost its source"
[ "$(cat "$XDG_DATA_HOME/Trash/files/photo.jpg")" = "photo" ] || fail "the trash lost the bytes"
grep -q '^Path=' "$XDG_DATA_HOME/Trash/info/photo.jpg.trashinfo" || fail "no Path in the trash information"
grep -q '^DeletionDate=' "$XDG_DATA_HOME/Trash/info/photo.jpg.trashinfo" || fail "no DeletionDate"

# Across file systems: /dev/shm to the work folder.
if shm=$(mktemp -d /dev/shm/tvqimg_fileops_XXXX 2> /dev/null); then
  trap 'rm -rf "$work" "$shm"' EXIT
  printf 'far' > "$shm/far.jpg"
  queue "across" move-to dst overwrite "$shm/far.jpg"
  after succeeds "across"
  run_queued
  [ "$(cat dst/far.jpg)" = "far" ] && [ ! -e "$shm/far.jpg" ] || fail "the move across file systems"
fi

[ $failures -eq 0 ] && echo "tvqimg file operation checks passed"
exit $((failures > 0))
