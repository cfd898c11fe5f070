#!/usr/bin/env bash
# The set-up lists guard: every file the configure step required (listed in the file given,
# "path<TAB>what" per line) belongs to a package that scripts/setup.sh installs, or to one in
# the Depends/Pre-Depends closure of its lists. A package reached only by recommendation is
# missing on a fresh machine, since the set-up installs without recommendations.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
required="$1"
SETUP="${SETUP_SCRIPT:-$ROOT/scripts/setup.sh}"
# shellcheck source=/dev/null
source "$SETUP"

declare -A reached=()
while read -r name; do
    reached["$name"]=1
done < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" |
    sed -E 's/^ *\|?(Pre)?Depends: //; s/^ +//; s/[<>]//g; s/:.*$//' | sort -u)

# The packages that own a path ("a, b: /path"); tries the other side of the merged /usr.
owners() {
    local path="$1" out candidate
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
        if out=$(dpkg -S "$candidate" 2>/dev/null); then
            grep -F ": $candidate" <<<"$out" | head -1 | sed -E 's/: .*$//; s/:[a-z0-9]+(,|$)/\1/g; s/, /\n/g'
            return 0
        fi
    done
    return 1
}

failures=0
checked=0
while IFS=$'\t' read -r path what; do
    [ -n "$path" ] || continue
    checked=$((checked + 1))
    if ! pkgs=$(owners "$path"); then
        echo "FAIL: $path ($what) belongs to no Debian package, so a fresh machine lacks it"
        failures=$((failures + 1))
        continue
    fi
    ok=0
    while read -r p; do
        [ -n "${reached[$p]:-}" ] && ok=1
    done <<<"$pkgs"
    if [ $ok -eq 0 ]; then
        echo "FAIL: $path ($what) comes from $(paste -sd' ' <<<"$pkgs"), which scripts/setup.sh" \
            "does not install: add it to RUN_PACKAGES or TEST_PACKAGES"
        failures=$((failures + 1))
    fi
done <"$required"
if [ "$checked" -eq 0 ]; then
    echo "FAIL: $required lists no required file"
    exit 1
fi
echo "$checked required files checked, $failures not covered by the set-up lists"
[ $failures -eq 0 ]
