#!/usr/bin/env bash
# Times pixvat's image operations against ImageMagick, GraphicsMagick, the vips command line
# and netpbm, all single-threaded, whole-process wall time, the tools taking turns round by
# round; prints the median of each and pixvat's ratio to the fastest peer.
#   bench/pixvat_ops_bench.sh [rounds]      (PIXVAT=path overrides build/bin/pixvat)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
ROUNDS="${1:-5}"
source "$ROOT/bench/pixvat_bench_common.sh"
bench_prepare

# Deterministic inputs: a 2048 x 2048 gray PGM and a 4096 x 4096 colour PPM.
bench_gray_pgm
python3 - <<'PY'
import random
random.seed(8)
w = h = 4096
data = bytes(random.getrandbits(8) for _ in range(1 << 16)) * (w * h * 3 >> 16)
open("big.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY
pamgauss 13 13 -sigma 2 -tupletype=GRAYSCALE >gauss.pam 2>/dev/null || true


bench_table_header
bench_case "median 3x3, 2048x2048 gray" \
    "$PIXVAT -output p.pgm -median 1 gray.pgm" \
    "$IM gray.pgm -statistic Median 3x3 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -median 1 g.pgm" \
    "$VIPS rank gray.pgm v.pgm 3 3 4" \
    "$NETPBM pgmmedian -width 3 -height 3 gray.pgm >n.pgm"
# Debian 12's vips gives a wrong 8-bit 5x5 median, so it runs through 16 bits.
bench_case "median 5x5, 2048x2048 gray" \
    "$PIXVAT -output p.pgm -median 2 gray.pgm" \
    "$IM gray.pgm -statistic Median 5x5 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -median 2 g.pgm" \
    "$VIPS cast gray.pgm t16.v ushort && $VIPS rank t16.v r16.v 5 5 12 && $VIPS cast r16.v v.pgm uchar" \
    "$NETPBM pgmmedian -width 5 -height 5 gray.pgm >n.pgm"
bench_case "gaussian sigma 2, 2048x2048" \
    "$PIXVAT -output p.pgm -gaussian 2 gray.pgm" \
    "$IM gray.pgm -gaussian-blur 0x2 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -gaussian 0x2 g.pgm" \
    "$VIPS gaussblur gray.pgm v.pgm 2" \
    "$NETPBM pnmconvol -nooffset gauss.pam gray.pgm >n.pgm"
bench_case "scale 4096 RGB to 2048x2048" \
    "$PIXVAT -output p.ppm -scale 2048 2048 big.ppm" \
    "$IM big.ppm -resize 2048x2048 i.ppm" \
    "$GM convert -limit threads 1 big.ppm -resize 2048x2048 g.ppm" \
    "$VIPS resize big.ppm v.ppm 0.5" \
    "$NETPBM pamscale -width 2048 -height 2048 big.ppm >n.ppm"
bench_case "rotate 30 cw, 2048x2048 gray" \
    "$PIXVAT -output p.pgm -rotate 30 gray.pgm" \
    "$IM gray.pgm -rotate 30 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -rotate 30 g.pgm" \
    "$VIPS rotate gray.pgm v.pgm 30" \
    "$NETPBM pnmrotate -30 gray.pgm >n.pgm"
bench_case "x1.5 +10 negate, 4096 RGB" \
    "$PIXVAT -output p.ppm -mul 1.5 -add 10 -negative big.ppm" \
    "$IM big.ppm -evaluate multiply 1.5 -evaluate add 10 -negate i.ppm" \
    "$GM convert -limit threads 1 big.ppm -operator all multiply 1.5 -operator all add 10 -negate g.ppm" \
    "$VIPS linear big.ppm t.v 1.5 10 --uchar && $VIPS invert t.v v.ppm" \
    "$NETPBM sh -c 'pamfunc -multiplier 1.5 big.ppm | pamfunc -adder 10 | pnminvert >n.ppm'"
