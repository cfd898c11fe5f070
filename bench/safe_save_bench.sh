#!/usr/bin/env bash
# Times what durable saves cost, this build against another one in the same rounds: drovik
# unpacking 5,000 tiny members over the files of an earlier unpack (at most 256 open files)
# against GNU tar's extraction of the same archive followed by sync, and pixvat writing a
# photo-like 4096 x 4096 picture as PNG and as LZW TIFF over its earlier output against
# ImageMagick and GraphicsMagick (single-threaded). Whole process, median wall time. With
# PIXVAT_BEFORE, three saves of the shared benchmark inputs are also timed in pairs, this build
# and that one in turn (an LZW TIFF of the 4096 x 4096 RGB picture, its JPEG to PNG, and
# arithmetic on the 48 MB PPM), with the median of the pairs' ratios.
#   bench/safe_save_bench.sh [rounds]
#     DROVIK, PIXVAT                  the programs to time (default build/bin/...)
#     DROVIK_BEFORE, PIXVAT_BEFORE    the same programs of another build, for the before column
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DROVIK="${DROVIK:-$ROOT/build/bin/drovik}"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
DROVIK_BEFORE="${DROVIK_BEFORE:-}"
BEFORE="${PIXVAT_BEFORE:-}"
ROUNDS="${1:-5}"
source "$ROOT/bench/pixvat_bench_common.sh"
bench_prepare
[ -x "$DROVIK" ] || { echo "missing: $DROVIK" >&2; exit 1; }

# The archive as the game's stadium archives are laid out: plain names, 10 bytes each.
python3 - <<'PY'
import io, tarfile
with tarfile.open("m5000.big", "w", format=tarfile.USTAR_FORMAT) as tar:
    for i in range(5000):
        data = b"member %03d" % (i % 1000)
        info = tarfile.TarInfo("m%05d" % i)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
PY
# Each unpacker works in its own folder, filled once before the rounds, so every timed run
# replaces 5,000 existing files.
unpackers=("$DROVIK -u ../m5000.big" "tar -xf ../m5000.big && sync")
[ -n "$DROVIK_BEFORE" ] && unpackers+=("$DROVIK_BEFORE -u ../m5000.big")
for i in "${!unpackers[@]}"; do
    mkdir "u$i"
    (cd "u$i" && ulimit -n 256 && sh -c "${unpackers[i]}") >/dev/null 2>&1
done
declare -a times
for _ in $(seq "$ROUNDS"); do
    for i in "${!unpackers[@]}"; do
        times[i]="${times[i]:-} $(cd "u$i" && ulimit -n 256 && once "${unpackers[i]}")"
    done
done
for i in "${!unpackers[@]}"; do
    [ "$(ls "u$i" | wc -l)" -eq 5000 ] || { echo "u$i: not every member" >&2; exit 1; }
done
median_s() { echo "$1" | median | awk '{ printf "%.3f", $1 / 1e9 }'; }
drovik=$(median_s "${times[0]}") tar=$(median_s "${times[1]}")
echo "| case                           | drovik | tar + sync | ratio | before | ratio |"
echo "|--------------------------------|--------|------------|-------|--------|-------|"
if [ -n "$DROVIK_BEFORE" ]; then
    before=$(median_s "${times[2]}")
    awk -v d="$drovik" -v t="$tar" -v b="$before" 'BEGIN {
        printf "| drovik -u, 5,000 members, over | %6s | %10s | %5.2f | %6s | %5.2f |\n", d, t, d / t, b, b / t }'
else
    awk -v d="$drovik" -v t="$tar" 'BEGIN {
        printf "| drovik -u, 5,000 members, over | %6s | %10s | %5.2f |        |       |\n", d, t, d / t }'
fi
echo

# The picture of pixvat_io_bench.sh: ImageMagick's plasma, softened.
MAGICK_THREAD_LIMIT=1 "$IM" -seed 7 -size 4096x4096 plasma:fractal -blur 0x1 -depth 8 photo.ppm
bench_table_header
bench_case "PPM to PNG, photo.ppm" \
    "$PIXVAT -output p.png photo.ppm" \
    "$IM photo.ppm -quality 65 im.png" \
    "$GM convert -limit threads 1 photo.ppm -quality 65 gm.png" - -
bench_case "PPM to TIFF LZW, photo.ppm" \
    "$PIXVAT -output p.tif photo.ppm" \
    "$IM photo.ppm -compress LZW -define tiff:predictor=1 im.tif" \
    "$GM convert -limit threads 1 photo.ppm -compress LZW -define tiff:predictor=1 gm.tif" - -

[ -n "$BEFORE" ] || exit 0

# What a durable save costs against the build named by PIXVAT_BEFORE (the one before saves were
# synced, for the cost of syncing): each round runs both, in turn, so the ratio of a pair holds
# while the machine's speed drifts; a pair first, not counted, makes the outputs that every
# timed save replaces. OUT in the arguments is the output's name.
paired_case() {
    local name="$1" args="$2" r now before ratios=""
    once "$PIXVAT ${args//OUT/a}" >/dev/null
    once "$BEFORE ${args//OUT/b}" >/dev/null
    for r in $(seq "$ROUNDS"); do
        now=$(once "$PIXVAT ${args//OUT/a}")
        before=$(once "$BEFORE ${args//OUT/b}")
        ratios="$ratios $(awk -v n="$now" -v b="$before" 'BEGIN { printf "%.4f", n / b }')"
    done
    printf "| %-32s | %5.2f |\n" "$name" "$(echo "$ratios" | median)"
}
bench_shared_inputs rgb4k.ppm rgb4k.jpg
echo
echo "| paired with PIXVAT_BEFORE        | ratio |"
echo "|----------------------------------|-------|"
paired_case "LZW TIFF, 4096 x 4096 RGB" "-output OUT.tif rgb4k.ppm"
paired_case "JPEG to PNG, 4096 x 4096" "-output OUT.png rgb4k.jpg"
# Arithmetic on the 48 MB PPM, one operation that takes its time and one that takes almost
# none: the disk's share of the second is the cost of keeping 48 MB at all.
paired_case "arithmetic, 48 MB PPM, -reverse" "-reverse -output OUT.ppm rgb4k.ppm"
paired_case "arithmetic, 48 MB PPM, -add 10" "-add 10 -output OUT.ppm rgb4k.ppm"
