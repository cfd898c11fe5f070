#!/usr/bin/env bash
# pixvat's manual page says what its help says: each of the sections -h0 to -h4, as pixvat
# prints it, is word for word the text man shows under that section's heading; and each run
# below ends with the exit status under whose entry the page names it.
# $1 is the pixvat program, $2 the manual page the build made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup/test_common.sh"
pixvat="$1"
page="$2"

# The page as man lays it out, without its emphasis.
MANWIDTH=200 man -E ascii -l "$page" 2>"$work/man.err" | col -b -x >"$work/page.txt"
[ -s "$work/page.txt" ] || fail "man shows nothing: $(cat "$work/man.err")"

headings=("General options and image lists (-h0)"
    "Frequently used options: output format and processing (-h1)"
    "Input format and raw image options (-h2)"
    "Image processing options (-h3)"
    "Image arithmetic options (-h4)")
# Lines without trailing blanks, and no blank lines at the start or the end.
tidy() { sed -e 's/[[:space:]]*$//' | sed -e '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}'; }
for n in 0 1 2 3 4; do
    # The help as a terminal shows it, from the line after the usage line.
    "$pixvat" "-h$n" | sed -n '/^Usage: /,$p' | tail -n +2 | expand | tidy >"$work/help$n.txt"
    # The page's lines under the heading, up to the next heading, with the indent taken off.
    awk -v heading="${headings[$n]}" '
        $0 ~ /^   [^ ]/ || $0 ~ /^[^ ]/ { inside = (substr($0, 4) == heading); next }
        inside { sub(/^       /, ""); print }' "$work/page.txt" | tidy >"$work/man$n.txt"
    [ -s "$work/help$n.txt" ] || fail "pixvat -h$n printed no section"
    diff -u "$work/help$n.txt" "$work/man$n.txt" >"$work/diff$n.txt" ||
        fail "the page's section -h$n differs from pixvat -h$n:
$(cat "$work/diff$n.txt")"
done

# The entries of EXIT STATUS, one line each ("STATUS TEXT"), words not hyphenated or spread.
MANWIDTH=200 man --nh --nj -E ascii -l "$page" 2>/dev/null | col -b -x | awk '
    /^[^ ]/ { inside = ($0 == "EXIT STATUS"); next }
    inside && /^       [0-9]+ / { if (entry != "") print entry; entry = $0; next }
    inside && /^ +[^ ]/ { entry = entry " " $0 }
    END { if (entry != "") print entry }' | tr -s ' ' | sed -e 's/^ //' >"$work/statuses.txt"
[ -s "$work/statuses.txt" ] || fail "the page has no EXIT STATUS entries"
while IFS='|' read -r said args; do
    # shellcheck disable=SC2086 # the arguments are words
    status=0
    (cd "$work" && "$pixvat" $args >"$work/run.txt" 2>&1) || status=$?
    entry=$(grep "^$status " "$work/statuses.txt" || true)
    case "$entry" in
    *"$said"*) ;;
    *) fail "pixvat $args ends with $status, but the page's entry for $status does not say \"$said\": ${entry:-(none)}" ;;
    esac
    # A message the page quotes is the one the run prints.
    case "$entry" in
    *"\"$said"*) grep -qF "$said" "$work/run.txt" ||
        fail "pixvat $args does not say \"$said\", as the page has it: $(cat "$work/run.txt")" ;;
    esac
done <<'CASES'
without arguments|
-h0 to -h4|-h3
-h0 to -h4|-h
No process was chosen|-bmp photo.bmp
Unknown option: --help|--help
unknown option|-Flip photo.bmp
missing input|-bmp
input format that cannot be told|-png dir/photo
CASES
exit $((failures > 0))
