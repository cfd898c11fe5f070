#!/usr/bin/env bash
# Times pixvat's TIFF reading, whole process, on one photograph-like picture (ImageMagick's
# plasma, 4096 x 4096 RGB) stored every way the reader takes apart: uncompressed, LZW (pixvat's
# own file), Deflate with and without the horizontal predictor, PackBits, in strips and in
# tiles, planar; a 16-bit gray Deflate file of the other byte order; a palette and a
# min-is-white fax picture through libtiff's RGBA reading, and palette and 16-bit gray with
# alpha pictures in tiles cut at the right edge, whose tiles pixvat reads for that conversion. Each run reads the file and writes
# its pixels to /dev/null (as RAW), so the time is the reading's. Prints the median wall time of
# each case, and with PIXVAT_BEFORE the other pixvat's in the same rounds, the two taking turns,
# and the ratio after / before.
#   bench/pixvat_tiff_read_bench.sh [rounds]
#     PIXVAT=path         the pixvat to time (default build/bin/pixvat)
#     PIXVAT_BEFORE=path  another pixvat timed in the same rounds, for a before column
#     ONLY=text           only the cases whose name holds the text
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
BEFORE="${PIXVAT_BEFORE:-}"
ROUNDS="${1:-7}"
source "$ROOT/bench/pixvat_bench_common.sh"
IM="$(command -v convert-im6.q16 || command -v convert)"
for tool in "$PIXVAT" ${BEFORE:+"$BEFORE"} "$IM" "$(command -v tiffcp)"; do
    [ -x "$tool" ] || { echo "missing: $tool (imagemagick, libtiff-tools)" >&2; exit 1; }
done
export MAGICK_THREAD_LIMIT=1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The inputs: the picture through pixvat's own LZW writer, then copied by tiffcp.
"$IM" -seed 7 -size 4096x4096 plasma:fractal -blur 0x1 -depth 8 photo.ppm
"$PIXVAT" -output lzw.tif photo.ppm >/dev/null 2>&1
tiffcp -c none lzw.tif none.tif
tiffcp -c zip lzw.tif zip.tif
tiffcp -c zip:2 lzw.tif zip_predictor.tif
tiffcp -c packbits lzw.tif packbits.tif
tiffcp -c none -t -w 256 -l 256 lzw.tif none_tiles.tif
tiffcp -c zip -t -w 256 -l 256 lzw.tif zip_tiles.tif
tiffcp -c zip -p separate lzw.tif zip_planar.tif
"$IM" photo.ppm -colorspace gray -depth 16 -compress none gray16.tif
tiffcp -B -c zip gray16.tif zip16_big_endian.tif
"$IM" photo.ppm -resize 2048x2048 -colors 200 -type Palette -compress none palette.tif
tiffcp -c zip palette.tif zip_palette.tif
"$IM" palette.tif -crop 2000x2048+0+0 +repage -type Palette -compress none palette_cut.tif
tiffcp -c none -t -w 256 -l 256 palette_cut.tif none_palette_tiles.tif
tiffcp -c zip -t -w 256 -l 256 palette_cut.tif zip_palette_tiles.tif
"$IM" photo.ppm -crop 4000x4096+0+0 +repage -colorspace gray -alpha set -channel A \
    -evaluate set 60% +channel -depth 16 -compress none gray16_alpha.tif
tiffcp -c zip -t -w 256 -l 256 gray16_alpha.tif zip_gray16_alpha_tiles.tif
"$IM" photo.ppm -threshold 50% -type bilevel -define quantum:polarity=min-is-white \
    -compress Group4 fax_g4.tif
ln -s /dev/null null.raw

printf "| %-28s | %10s | %7s |" "case" "bytes" "after"
[ -n "$BEFORE" ] && printf " %7s | %5s |" "before" "ratio"
echo
printf "|%s|%s|%s|" "------------------------------" "------------" "---------"
[ -n "$BEFORE" ] && printf "%s|%s|" "---------" "-------"
echo
for input in none lzw zip zip_predictor packbits none_tiles zip_tiles zip_planar \
    zip16_big_endian zip_palette fax_g4 none_palette_tiles zip_palette_tiles \
    zip_gray16_alpha_tiles; do
    if [ -n "${ONLY:-}" ] && [[ "$input" != *"$ONLY"* ]]; then
        continue
    fi
    after="" before=""
    for _ in $(seq "$ROUNDS"); do
        after="$after $(once "$PIXVAT -output null.raw $input.tif")"
        [ -n "$BEFORE" ] && before="$before $(once "$BEFORE -output null.raw $input.tif")"
    done
    a=$(echo "$after" | median | awk '{ printf "%.3f", $1 / 1e9 }')
    printf "| %-28s | %10d | %7s |" "$input.tif" "$(stat -c %s "$input.tif")" "$a"
    if [ -n "$BEFORE" ]; then
        b=$(echo "$before" | median | awk '{ printf "%.3f", $1 / 1e9 }')
        awk -v a="$a" -v b="$b" 'BEGIN { printf " %7s | %5.2f |", b, a / b }'
    fi
    echo
done
echo "(seconds, median of $ROUNDS rounds)"
