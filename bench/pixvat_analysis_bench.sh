#!/usr/bin/env bash
# Times pixvat's segmentation and analysis steps against ImageMagick, GraphicsMagick, the vips
# command line and netpbm, all single-threaded, whole-process wall time, the tools taking turns
# round by round; prints the median of each and pixvat's ratio to the fastest peer.
#   bench/pixvat_analysis_bench.sh [rounds]      (PIXVAT=path overrides build/bin/pixvat)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
ROUNDS="${1:-5}"
source "$ROOT/bench/pixvat_bench_common.sh"
bench_prepare
# Deterministic inputs: a 2048 x 2048 gray PGM, a binary mask of the same size (random discs
# with specks of noise) and a noisy two-level image for the HMRF-EM step.
bench_gray_pgm
python3 - <<'PY'
import random
random.seed(8)
w = h = 2048
mask = bytearray(w * h)
for _ in range(400):
    cx, cy, r = random.randrange(w), random.randrange(h), random.randrange(5, 60)
    for y in range(max(0, cy - r), min(h, cy + r + 1)):
        dx = int((r * r - (y - cy) ** 2) ** 0.5)
        a, b = max(0, cx - dx), min(w, cx + dx + 1)
        mask[y * w + a:y * w + b] = b"\xff" * (b - a)
for _ in range(20000):
    mask[random.randrange(w * h)] ^= 0xff
open("mask.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(mask))
noisy = bytes(max(0, min(255, (150 if m else 100) + int(random.gauss(0, 18)))) for m in mask)
open("noisy.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + noisy)
PY
pamgauss 13 13 -sigma 2 -tupletype=GRAYSCALE >gauss.pam 2>/dev/null || true
printf 'P1\n5 5\n1111111111111111111111111\n' >square5.pbm
{ echo "5 5"; for _ in 1 2 3 4 5; do echo "255 255 255 255 255"; done; } >square5.mat


bench_table_header
# No peer has k-means: the closest is a 4-level colour quantisation, so this ratio is rough.
bench_case "kmean 4 (peers quantise to 4)" \
    "$PIXVAT -output p.pgm -kmean 4 gray.pgm" \
    "$IM gray.pgm -colors 4 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -colors 4 g.pgm" \
    "-" \
    "$NETPBM pnmquant 4 gray.pgm >n.pgm"
bench_case "opening 5x5 box, binary mask" \
    "$PIXVAT -output p.pgm -opening 1 5 mask.pgm" \
    "$IM mask.pgm -morphology Open Square:2 i.pgm" \
    "-" \
    "$VIPS morph mask.pgm t.v square5.mat erode && $VIPS morph t.v v.pgm square5.mat dilate" \
    "$NETPBM pgmmorphconv -open square5.pbm mask.pgm >n.pgm"
bench_case "closing 5x5 box, binary mask" \
    "$PIXVAT -output p.pgm -closing 1 5 mask.pgm" \
    "$IM mask.pgm -morphology Close Square:2 i.pgm" \
    "-" \
    "$VIPS morph mask.pgm t.v square5.mat dilate && $VIPS morph t.v v.pgm square5.mat erode" \
    "$NETPBM pgmmorphconv -close square5.pbm mask.pgm >n.pgm"
bench_case "gaussian sigma 2, 2048x2048" \
    "$PIXVAT -output p.pgm -gaussian 2 gray.pgm" \
    "$IM gray.pgm -gaussian-blur 0x2 i.pgm" \
    "$GM convert -limit threads 1 gray.pgm -gaussian 0x2 g.pgm" \
    "$VIPS gaussblur gray.pgm v.pgm 2" \
    "$NETPBM pnmconvol -nooffset gauss.pam gray.pgm >n.pgm"
bench_case "hmrf 2, noisy two levels" \
    "$PIXVAT -output p.pgm -hmrf 2 noisy.pgm" "-" "-" "-" "-"
