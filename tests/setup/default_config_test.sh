#!/usr/bin/env bash
# The program folder's config.ini: the shipped settings are put there only when nothing is
# there, and whatever is there stays byte for byte. $1 is the build's program folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"
shipped="$ROOT/platform/settings/default_config.ini"
put() {
    cmake -DSOURCE="$shipped" -DDEST="$1" -P "$ROOT/cmake/ProgramFolder.cmake"
}

# Nothing there, not even the folder: the shipped file, byte for byte.
put "$work/fresh/bin/config.ini"
cmp -s "$shipped" "$work/fresh/bin/config.ini" || fail "a missing config.ini is not the shipped one"

# A user's file (no line end at its end, CR LF, odd bytes) and an empty one stay as they are.
printf '[Previews]\r\nZoomAmount=5\r\n\xff; mine' >"$work/user.ini"
: >"$work/empty.ini"
for name in user empty; do
    mkdir -p "$work/$name"
    cp "$work/$name.ini" "$work/$name/config.ini"
    chmod 640 "$work/$name/config.ini"
    put "$work/$name/config.ini"
    cmp -s "$work/$name.ini" "$work/$name/config.ini" || fail "the $name config.ini was changed"
    [ "$(stat -c %a "$work/$name/config.ini")" = 640 ] || fail "the $name config.ini lost its mode"
done

# A link to a user's file keeps the file; a dangling link writes nowhere; a folder stays one.
mkdir -p "$work/linked" "$work/dangling" "$work/folder/config.ini"
ln -s "$work/user.ini" "$work/linked/config.ini"
ln -s "$work/nowhere.ini" "$work/dangling/config.ini"
cp "$work/user.ini" "$work/user.copy"
for name in linked dangling folder; do
    put "$work/$name/config.ini"
done
cmp -s "$work/user.copy" "$work/user.ini" || fail "the linked config.ini was changed"
[ -L "$work/dangling/config.ini" ] && [ ! -e "$work/nowhere.ini" ] ||
    fail "the dangling link was written through or replaced"
[ -d "$work/folder/config.ini" ] && [ -z "$(ls -A "$work/folder/config.ini")" ] ||
    fail "the folder named config.ini was changed"

leftovers=$(find "$work" -name '*.part')
[ -z "$leftovers" ] || fail "half-written files left: $leftovers"

# This build's program folder got one when it was configured.
[ -f "$1/config.ini" ] || fail "$1 has no config.ini after configure"

[ $failures -eq 0 ] && echo "config.ini put only where none was"
exit $((failures > 0))
