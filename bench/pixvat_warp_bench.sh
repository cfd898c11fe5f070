#!/usr/bin/env bash
# Times pixvat's landmark morphing against ImageMagick's Shepards distortion of both images onto
# the same middle landmarks plus a 50 % blend (no other peer has a landmark warp), and the
# multispectral k-means in absolute time. Single-threaded, medians of alternating rounds.
#   bench/pixvat_warp_bench.sh [rounds]        (PIXVAT=path overrides build/bin/pixvat)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
ROUNDS="${1:-3}"
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
IM_CONVERT="$(command -v convert-im6.q16 || command -v convert)"
for tool in "$PIXVAT" "$IM_CONVERT"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Two 2048 x 2048 8-bit images, 16 landmark pairs moved by up to 40 voxels, the Shepards
# control points toward the middle positions, and three 1024 x 1024 channels.
python3 - <<'PY'
import math, random
w = h = 2048
def image(seed):
    row = bytes(int(128 + 100 * math.sin(x / 37.0 + seed)) & 255 for x in range(w))
    return b"P5\n%d %d\n255\n" % (w, h) + b"".join(row[y % 97:] + row[:y % 97] for y in range(h))
open("a.pgm", "wb").write(image(1))
open("b.pgm", "wb").write(image(2))
random.seed(5)
src = [(random.uniform(100, 1948), random.uniform(100, 1948)) for _ in range(16)]
dst = [(x + random.uniform(-40, 40), y + random.uniform(-40, 40)) for x, y in src]
points = lambda ps: "16 1 16 1 " + " ".join("%.2f %.2f" % p for p in ps) + "\n"
open("src.lm", "w").write(points(src))
open("dst.lm", "w").write(points(dst))
mid = [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2) for a, b in zip(src, dst)]
pairs = lambda ps: " ".join("%.2f,%.2f %.2f,%.2f" % (p[0], p[1], m[0], m[1]) for p, m in zip(ps, mid))
open("shep_a.txt", "w").write(pairs(src))
open("shep_b.txt", "w").write(pairs(dst))
n = 1024
random.seed(9)
for c in range(3):
    centres = [random.randint(30, 220) for _ in range(4)]
    data = bytes(max(1, min(255, centres[(x // 256 + y // 256) % 4] + random.randint(-20, 20)))
                 for y in range(n) for x in range(n))
    open("ch%d.pgm" % c, "wb").write(b"P5\n%d %d\n255\n" % (n, n) + data)
PY

source "$ROOT/bench/pixvat_bench_common.sh"
bench_table_header
bench_case "-morphing 1, 2048^2, 16 pairs" \
    "$PIXVAT -output morph.tif -morphing 1 src.lm dst.lm a.pgm b.pgm" \
    "$IM_CONVERT a.pgm -distort Shepards \"\$(cat shep_a.txt)\" \\( b.pgm -distort Shepards \"\$(cat shep_b.txt)\" \\) -evaluate-sequence mean im.pgm" \
    - - -
bench_case "-mkmean 4, 3 x 1024^2 channels" "$PIXVAT -mkmean 4 ch0.pgm ch1.pgm ch2.pgm" - - - -
