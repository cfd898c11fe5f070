#!/usr/bin/env bash
# Times pixvat's file conversions and -info against ImageMagick (convert, identify) and
# GraphicsMagick (gm) on the same generated files, single-threaded, best of N runs each.
#   bench/pixvat_io_bench.sh [runs]        (PIXVAT=path overrides build/bin/pixvat)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
RUNS="${1:-5}"
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

# The real ImageMagick 6 binaries, not a wrapper that may stand in front of them on PATH.
IM_CONVERT="$(command -v convert-im6.q16 || command -v convert)"
IM_IDENTIFY="$(command -v identify-im6.q16 || command -v identify)"
GM="$(command -v gm)"
for tool in "$PIXVAT" "$IM_CONVERT" "$IM_IDENTIFY" "$GM"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Deterministic inputs: a 4096 x 4096 colour PPM, a 2048 x 2048 16-bit PGM and 128 slices of
# 256 x 256 named in an image list.
python3 - <<'PY'
import array, os, random
random.seed(7)
w = h = 4096
data = bytes(random.getrandbits(8) for _ in range(1 << 16)) * (w * h * 3 >> 16)
open("big.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
w = h = 2048
a = array.array("H", (((x * 13 + y * 7) % 4096) * 16 + (x * y) % 13 for y in range(h) for x in range(w)))
a.byteswap()
open("wide.pgm", "wb").write(b"P5\n%d %d\n65535\n" % (w, h) + a.tobytes())
os.mkdir("vol")
names = []
for z in range(128):
    name = "vol/s%03d.pgm" % z
    names.append(name)
    open(name, "wb").write(b"P5\n256 256\n255\n" + bytes((x * 7 + z * 3 + x // 256) % 256 for x in range(256 * 256)))
open("vol.list", "w").write("\n".join(names) + "\n")
PY
"$PIXVAT" -output big.bmp big.ppm >/dev/null 2>&1

# Best wall time of RUNS runs, in seconds.
best() {
    local best_ns="" start end elapsed
    for _ in $(seq "$RUNS"); do
        # What the run before left in the cache goes to the disk first, untimed (SETTLE=0: not).
        [ "${SETTLE:-1}" = 0 ] || sync
        start=${EPOCHREALTIME/./}
        "$@" >/dev/null 2>&1
        end=${EPOCHREALTIME/./}
        elapsed=$(((end - start) * 1000))
        if [ -z "$best_ns" ] || [ "$elapsed" -lt "$best_ns" ]; then best_ns=$elapsed; fi
    done
    awk -v ns="$best_ns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

row() {
    local name="$1" p="$2" i="$3" g="$4"
    awk -v n="$name" -v p="$p" -v i="$i" -v g="$g" 'BEGIN {
        f = (i < g) ? i : g
        printf "| %-28s | %7.3f | %7.3f | %7.3f | %5.2f |\n", n, p, i, g, p / f }'
}

echo "| case                         | pixvat  | convert | gm      | ratio |"
echo "|------------------------------|---------|---------|---------|-------|"
row "4096x4096 PPM to BMP" \
    "$(best "$PIXVAT" -output out.bmp big.ppm)" \
    "$(best "$IM_CONVERT" big.ppm BMP3:im.bmp)" \
    "$(best "$GM" convert -limit threads 1 big.ppm BMP3:gm.bmp)"
row "4096x4096 BMP to PPM" \
    "$(best "$PIXVAT" -output out.ppm big.bmp)" \
    "$(best "$IM_CONVERT" big.bmp im.ppm)" \
    "$(best "$GM" convert -limit threads 1 big.bmp gm.ppm)"
row "2048x2048 16-bit PGM to BMP" \
    "$(best "$PIXVAT" -output wide.bmp wide.pgm)" \
    "$(best "$IM_CONVERT" wide.pgm -depth 8 BMP3:imw.bmp)" \
    "$(best "$GM" convert -limit threads 1 wide.pgm -depth 8 BMP3:gmw.bmp)"
row "-info, 256x256x128 volume" \
    "$(best "$PIXVAT" -info -list vol.list)" \
    "$(best "$IM_IDENTIFY" -format "%[min] %[max] %[mean] %[standard-deviation]\n" vol/s*.pgm)" \
    "$(best "$GM" identify -limit threads 1 -verbose vol/s*.pgm)"
echo "(seconds, best of $RUNS; ratio = pixvat / the faster of convert and gm)"

# PNG, JPEG, TIFF and GIF on a photo-like picture (ImageMagick's plasma, softened): noise like
# big.ppm's says little about compressors. Settings matched as far as the tools allow: PNG with
# adaptive filtering (the peers at zlib level 6, -quality 65; pixvat's writer chooses its own
# compression), JPEG quality 85 without optimised Huffman tables, TIFF LZW without a predictor,
# GIF with 256 colours and no dithering.
MAGICK_THREAD_LIMIT=1 "$IM_CONVERT" -seed 7 -size 4096x4096 plasma:fractal -blur 0x1 -depth 8 photo.ppm
"$PIXVAT" -output photo.jpg photo.ppm >/dev/null 2>&1
echo
echo "| case                         | pixvat  | convert | gm      | ratio |"
echo "|------------------------------|---------|---------|---------|-------|"
row "4096x4096 PPM to PNG" \
    "$(best "$PIXVAT" -output p_ppm.png photo.ppm)" \
    "$(best "$IM_CONVERT" photo.ppm -quality 65 im_ppm.png)" \
    "$(best "$GM" convert -limit threads 1 photo.ppm -quality 65 gm_ppm.png)"
row "4096x4096 PPM to JPEG q85" \
    "$(best "$PIXVAT" -output p.jpg -jpg 85 photo.ppm)" \
    "$(best "$IM_CONVERT" photo.ppm -quality 85 -define jpeg:optimize-coding=false im.jpg)" \
    "$(best "$GM" convert -limit threads 1 photo.ppm -quality 85 -define jpeg:optimize-coding=false gm.jpg)"
row "4096x4096 PPM to TIFF LZW" \
    "$(best "$PIXVAT" -output p.tif photo.ppm)" \
    "$(best "$IM_CONVERT" photo.ppm -compress LZW -define tiff:predictor=1 im.tif)" \
    "$(best "$GM" convert -limit threads 1 photo.ppm -compress LZW -define tiff:predictor=1 gm.tif)"
# gm's colour reduction takes over half a minute: one run of it.
row "4096x4096 PPM to GIF" \
    "$(best "$PIXVAT" -output p.gif photo.ppm)" \
    "$(best "$IM_CONVERT" photo.ppm +dither im.gif)" \
    "$(RUNS=1 best "$GM" convert -limit threads 1 photo.ppm +dither gm.gif)"
row "4096x4096 JPEG to PNG" \
    "$(best "$PIXVAT" -output p_jpg.png photo.jpg)" \
    "$(best "$IM_CONVERT" photo.jpg -quality 65 im_jpg.png)" \
    "$(best "$GM" convert -limit threads 1 photo.jpg -quality 65 gm_jpg.png)"
echo "(seconds, best of $RUNS; ratio = pixvat / the faster of convert and gm)"
echo
echo "| output (bytes)               | pixvat     | convert    | gm         |"
echo "|------------------------------|------------|------------|------------|"
for pair in "PPM to PNG:p_ppm.png:im_ppm.png:gm_ppm.png" "PPM to JPEG q85:p.jpg:im.jpg:gm.jpg" \
    "PPM to TIFF LZW:p.tif:im.tif:gm.tif" "PPM to GIF:p.gif:im.gif:gm.gif" \
    "JPEG to PNG:p_jpg.png:im_jpg.png:gm_jpg.png"; do
    IFS=: read -r name p i g <<<"$pair"
    printf "| %-28s | %10d | %10d | %10d |\n" "$name" "$(stat -c %s "$p")" "$(stat -c %s "$i")" \
        "$(stat -c %s "$g")"
done

# PNG writing against the PNG peers, single-threaded, adaptive filtering on both sides (the
# peers at zlib level 6): netpbm's pnmtopng on the PPM, and the vips command line on the JPEG
# (filter=all is libpng's adaptive choice; vips' default writes unfiltered rows, about twice the
# size). bench/pixvat_convert_bench.sh compares the peers' defaults on the shared inputs.
PNMTOPNG="$(command -v pnmtopng || true)"
VIPS="$(command -v vips || true)"
if [ -n "$PNMTOPNG" ] && [ -n "$VIPS" ]; then
    peer_row() {
        awk -v n="$1" -v p="$2" -v q="$3" 'BEGIN {
            printf "| %-28s | %7.3f | %7.3f | %5.2f |\n", n, p, q, p / q }'
    }
    echo
    echo "| case                         | pixvat  | peer    | ratio |"
    echo "|------------------------------|---------|---------|-------|"
    peer_row "PPM to PNG vs pnmtopng" \
        "$(best "$PIXVAT" -output p_ppm.png photo.ppm)" \
        "$(best sh -c "\"$PNMTOPNG\" photo.ppm > nb.png")"
    peer_row "JPEG to PNG vs vips" \
        "$(best "$PIXVAT" -output p_jpg.png photo.jpg)" \
        "$(VIPS_CONCURRENCY=1 best "$VIPS" copy photo.jpg "vips.png[compression=6,filter=all]")"
    echo "(seconds, best of $RUNS; ratio = pixvat / peer; bytes: pixvat $(stat -c %s p_ppm.png)" \
        "and $(stat -c %s p_jpg.png), pnmtopng $(stat -c %s nb.png), vips $(stat -c %s vips.png))"
fi
