#!/usr/bin/env bash
# Times `drovik -u` on generated ustar archives of 200, 1,000 and 5,000 tiny members, each run
# into an empty folder with at most 256 open files, and prints the median time and peak memory,
# with GNU tar's extraction of the same archives beside them.
#   bench/drovik_unpack_bench.sh [runs]        (DROVIK=path overrides build/bin/drovik)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DROVIK="${DROVIK:-$ROOT/build/bin/drovik}"
RUNS="${1:-5}"
[ -x "$DROVIK" ] || { echo "missing: $DROVIK" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian package time)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Archives as the game's stadium archives are laid out: plain names, 10 bytes each.
python3 - <<'PY'
import io, tarfile
for count in (200, 1000, 5000):
    with tarfile.open("m%d.big" % count, "w", format=tarfile.USTAR_FORMAT) as tar:
        for i in range(count):
            data = b"member %03d" % (i % 1000)
            info = tarfile.TarInfo("m%05d" % i)
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
PY

# RUNS runs of a command, each in a fresh folder out/: the median seconds in MEDIAN, the peak KB
# in PEAK.
timed() {
    local times=() seconds kb
    PEAK=0 MEDIAN=
    for _ in $(seq "$RUNS"); do
        rm -rf out && mkdir out
        (cd out && ulimit -n 256 && /usr/bin/time -f '%e %M' -o ../time.txt "$@")
        read -r seconds kb <time.txt
        times+=("$seconds")
        [ "$kb" -gt "$PEAK" ] && PEAK=$kb
    done
    MEDIAN=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
}

printf '%-9s %-10s %-10s %-10s\n' members "drovik s" "drovik KB" "tar s"
for count in 200 1000 5000; do
    timed "$DROVIK" -u "../m$count.big"
    drovik=$MEDIAN drovikPeak=$PEAK
    [ "$(ls out | wc -l)" -eq "$count" ] || { echo "m$count.big: not every member" >&2; exit 1; }
    timed tar -xf "../m$count.big"
    printf '%-9s %-10s %-10s %-10s\n' "$count" "$drovik" "$drovikPeak" "$MEDIAN"
done
