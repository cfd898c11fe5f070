#!/usr/bin/env bash
# Times pixvat's medians (3 x 3 and 5 x 5, of the 8-bit gray2k.pgm and the 16-bit gray16.tif)
# and its LZW TIFF writing (rgb4k.ppm, and gray16.tif written back as 16-bit TIFF) on the
# shared benchmark inputs against ImageMagick, GraphicsMagick, the vips command line and
# netpbm, all single-threaded, whole process, the tools taking turns round by round. Prints
# the median wall time of each and pixvat's ratio to the fastest peer, then the TIFF sizes,
# with libtiff's own LZW of pixvat's file (tiffcp: the same strips, a few bytes of tags more).
#   bench/pixvat_median_tiff_bench.sh [rounds]
#     PIXVAT=path         the pixvat to time (default build/bin/pixvat)
#     PIXVAT_BEFORE=path  another pixvat timed in the same rounds, for a before/after column
#     PIXBENCH_DATA=dir   the inputs (default /tmp/pixbench/data; made there when missing)
#     ONLY=text           only the cases whose name holds the text (e.g. ONLY=TIFF)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
BEFORE="${PIXVAT_BEFORE:-}"
ROUNDS="${1:-5}"
source "$ROOT/bench/pixvat_bench_common.sh"
bench_prepare
bench_shared_inputs rgb4k.ppm gray2k.pgm gray16.tif

bench_table_header
# Every peer's median pads its border in its own way; inside the border all agree with
# pixvat. Debian 12's vips gives a wrong 8-bit 5 x 5 median, so it runs through 16 bits there,
# and netpbm's pgmmedian a wrong one of 16-bit samples, so netpbm sits out those rows.
bench_case "median 3x3, gray2k.pgm" \
    "$PIXVAT -median 1 -output p_m3.pgm gray2k.pgm" \
    "$IM gray2k.pgm -statistic Median 3x3 i_m3.pgm" \
    "$GM convert -limit threads 1 gray2k.pgm -median 1 g_m3.pgm" \
    "$VIPS rank gray2k.pgm v_m3.pgm 3 3 4" \
    "$NETPBM pgmmedian -width 3 -height 3 gray2k.pgm >n_m3.pgm"
bench_case "median 5x5, gray2k.pgm" \
    "$PIXVAT -median 2 -output p_m5.pgm gray2k.pgm" \
    "$IM gray2k.pgm -statistic Median 5x5 i_m5.pgm" \
    "$GM convert -limit threads 1 gray2k.pgm -median 2 g_m5.pgm" \
    "$VIPS cast gray2k.pgm t16.v ushort && $VIPS rank t16.v r16.v 5 5 12 && $VIPS cast r16.v v_m5.pgm uchar" \
    "$NETPBM pgmmedian -width 5 -height 5 gray2k.pgm >n_m5.pgm"
bench_case "median 3x3, 16-bit gray16.tif" \
    "$PIXVAT -median 1 -output p_m3.tif gray16.tif" \
    "$IM gray16.tif -statistic Median 3x3 i_m3.tif" \
    "$GM convert -limit threads 1 gray16.tif -median 1 g_m3.tif" \
    "$VIPS rank gray16.tif v_m3.tif 3 3 4" \
    "-"
bench_case "median 5x5, 16-bit gray16.tif" \
    "$PIXVAT -median 2 -output p_m5.tif gray16.tif" \
    "$IM gray16.tif -statistic Median 5x5 i_m5.tif" \
    "$GM convert -limit threads 1 gray16.tif -median 2 g_m5.tif" \
    "$VIPS rank gray16.tif v_m5.tif 5 5 12" \
    "-"
# LZW without a predictor everywhere (pixvat's TIFF).
bench_case "TIFF LZW, rgb4k.ppm" \
    "$PIXVAT -output p.tif rgb4k.ppm" \
    "$IM rgb4k.ppm -compress LZW -define tiff:predictor=1 i.tif" \
    "$GM convert -limit threads 1 rgb4k.ppm -compress LZW -define tiff:predictor=1 g.tif" \
    "$VIPS copy rgb4k.ppm v.tif[compression=lzw,predictor=none]" \
    "$NETPBM pnmtotiff -lzw rgb4k.ppm >n.tif"
# pixvat writes a TIFF read from a TIFF only after a processing step, so every tool turns the
# picture upside down on the way.
bench_case "16-bit TIFF LZW, gray16.tif" \
    "$PIXVAT -flip -output p16.tif gray16.tif" \
    "$IM gray16.tif -flip -compress LZW -define tiff:predictor=1 i16.tif" \
    "$GM convert -limit threads 1 gray16.tif -flip -compress LZW -define tiff:predictor=1 g16.tif" \
    "$VIPS flip gray16.tif v16.tif[compression=lzw,predictor=none] vertical" \
    "$NETPBM sh -c 'tifftopnm gray16.tif | pamflip -tb | pnmtotiff -lzw >n16.tif'"
echo "(seconds, median of $ROUNDS rounds; ratio = pixvat / the fastest peer)"

echo
echo "| TIFF output (bytes)              | pixvat    | libtiff   | convert   | gm        | vips      | netpbm    |"
echo "|----------------------------------|-----------|-----------|-----------|-----------|-----------|-----------|"
for pair in "rgb4k.ppm:" "gray16.tif:16"; do
    name="${pair%%:*}"
    stem="${pair#*:}"
    [ -f "p$stem.tif" ] || continue
    tiffcp -c lzw "p$stem.tif" "t$stem.tif" 2>/dev/null
    tiffcmp "p$stem.tif" "t$stem.tif" >/dev/null || echo "t$stem.tif: other samples than p$stem.tif" >&2
    row="| $(printf '%-32s' "$name") |"
    for f in "p$stem.tif" "t$stem.tif" "i$stem.tif" "g$stem.tif" "v$stem.tif" "n$stem.tif"; do
        row+=" $(printf '%9s' "$(stat -c %s "$f" 2>/dev/null || echo -)") |"
    done
    echo "$row"
done
