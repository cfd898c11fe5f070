#!/usr/bin/env bash
# Times pixvat's file conversions on the shared benchmark inputs (make_inputs.sh: a 4096 x 4096
# photograph-like RGB picture with hard-edged shapes and noise, as PPM, BMP and JPEG; its
# 2048 x 2048 middle as PNG; a 2048 x 2048 16-bit TIFF) against ImageMagick, GraphicsMagick,
# the vips command line and netpbm, all single-threaded, whole process, the tools taking turns
# round by round. Prints the median wall time of each and pixvat's ratio to the fastest peer,
# then pixvat's peak resident memory against 1.5 x the decoded image + 16 MiB, and the output
# sizes.
#   bench/pixvat_convert_bench.sh [rounds]
#     PIXVAT=path         the pixvat to time (default build/bin/pixvat)
#     PIXVAT_BEFORE=path  another pixvat timed in the same rounds, for a before/after column
#     PIXBENCH_DATA=dir   the inputs (default /tmp/pixbench/data; made there when missing)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PIXVAT="${PIXVAT:-$ROOT/build/bin/pixvat}"
BEFORE="${PIXVAT_BEFORE:-}"
ROUNDS="${1:-5}"
source "$ROOT/bench/pixvat_bench_common.sh"
bench_prepare
bench_shared_inputs rgb4k.ppm rgb4k.bmp rgb4k.jpg rgb2k.png gray16.tif

# One run: wall time in nanoseconds, then peak resident memory in KB from a second run that is
# not timed (GNU time inside the timed run would add its own start to every tool's time), "ns kb".
measure() {
    local elapsed
    elapsed=$(once "$1")
    if [ "${2:-}" = rss ]; then
        /usr/bin/time -f %M -o rss.txt sh -c "$1" >/dev/null 2>&1 || true
        echo "$elapsed $(tail -n 1 rss.txt)"
    else
        echo "$elapsed 0"
    fi
}

SIZES=()
MEMORY=()
# A case: name, decoded bytes of the input, the file pixvat writes, then the commands of
# pixvat, convert, gm, vips and netpbm ("-" when a tool has no such operation).
convert_case() {
    local name="$1" decoded="$2" output="$3"
    shift 3
    local -a cmds=("$@") times=() rss=()
    if [ -n "$BEFORE" ]; then
        local before="${1//$PIXVAT/$BEFORE}"
        cmds+=("${before//-output /-output b_}")
    fi
    local i r result
    for r in $(seq "$ROUNDS"); do
        for i in "${!cmds[@]}"; do
            [ "${cmds[i]}" = "-" ] && continue
            if [ "$i" = 0 ] && [ "$r" = 1 ]; then
                result=$(measure "${cmds[i]}" rss)
            else
                result=$(measure "${cmds[i]}")
            fi
            times[i]="${times[i]:-} ${result% *}"
            rss[i]="${rss[i]:-} ${result#* }"
        done
    done
    local -a medians=()
    for i in "${!cmds[@]}"; do
        if [ "${cmds[i]}" = "-" ]; then
            medians[i]="-"
        else
            medians[i]=$(echo "${times[i]}" | median | awk '{ printf "%.3f", $1 / 1e9 }')
        fi
    done
    awk -v n="$name" -v p="${medians[0]}" -v c="${medians[1]}" -v g="${medians[2]}" \
        -v v="${medians[3]}" -v m="${medians[4]}" -v b="${medians[5]:-}" 'BEGIN {
        best = ""
        split(c " " g " " v " " m, peers, " ")
        for (k = 1; k <= 4; ++k)
            if (peers[k] != "-" && (best == "" || peers[k] + 0 < best + 0)) best = peers[k]
        ratio = sprintf("%.2f", p / best)
        before = b == "" ? "" : sprintf(" %6s | %5.2f |", b, b / best)
        printf "| %-30s | %6s | %6s | %6s | %6s | %6s | %5s |%s\n", n, p, c, g, v, m, ratio, before }'
    local kb
    kb=$(echo "${rss[0]}" | tr ' ' '\n' | sort -n | tail -n 1)
    MEMORY+=("$(awk -v n="$name" -v kb="$kb" -v d="$decoded" 'BEGIN {
        limit = 1.5 * d / 1048576 + 16
        printf "| %-30s | %8.1f | %8.1f | %8.1f |", n, d / 1048576, kb / 1024, limit }')")
    SIZES+=("$name:$output")
}

bench_table_header
RGB4K=$((4096 * 4096 * 3))
convert_case "PPM to PNG, rgb4k.ppm" $RGB4K p_ppm.png \
    "$PIXVAT -output p_ppm.png rgb4k.ppm" \
    "$IM rgb4k.ppm i_ppm.png" \
    "$GM convert -limit threads 1 rgb4k.ppm g_ppm.png" \
    "$VIPS copy rgb4k.ppm v_ppm.png" \
    "$NETPBM pnmtopng rgb4k.ppm >n_ppm.png"
convert_case "JPEG to PNG, rgb4k.jpg" $RGB4K p_jpg.png \
    "$PIXVAT -output p_jpg.png rgb4k.jpg" \
    "$IM rgb4k.jpg i_jpg.png" \
    "$GM convert -limit threads 1 rgb4k.jpg g_jpg.png" \
    "$VIPS copy rgb4k.jpg v_jpg.png" \
    "$NETPBM sh -c 'jpegtopnm rgb4k.jpg | pnmtopng >n_jpg.png'"
convert_case "BMP to JPEG q85, rgb4k.bmp" $RGB4K p.jpg \
    "$PIXVAT -output p.jpg -jpg 85 rgb4k.bmp" \
    "$IM rgb4k.bmp -quality 85 i.jpg" \
    "$GM convert -limit threads 1 rgb4k.bmp -quality 85 g.jpg" \
    "$VIPS copy rgb4k.bmp v.jpg[Q=85]" \
    "$NETPBM sh -c 'bmptopnm rgb4k.bmp | pnmtojpeg -quality=85 >n.jpg'"
# 256 colours without dithering everywhere (pixvat does not dither).
convert_case "PNG to GIF, rgb2k.png" $((2048 * 2048 * 3)) p.gif \
    "$PIXVAT -output p.gif rgb2k.png" \
    "$IM rgb2k.png +dither i.gif" \
    "$GM convert -limit threads 1 rgb2k.png +dither g.gif" \
    "$VIPS copy rgb2k.png v.gif[dither=0]" \
    "$NETPBM sh -c 'pngtopnm rgb2k.png | pnmquant 256 | ppmtogif >n.gif'"
# LZW without a predictor everywhere (pixvat's TIFF).
convert_case "PPM to TIFF LZW, rgb4k.ppm" $RGB4K p.tif \
    "$PIXVAT -output p.tif rgb4k.ppm" \
    "$IM rgb4k.ppm -compress LZW -define tiff:predictor=1 i.tif" \
    "$GM convert -limit threads 1 rgb4k.ppm -compress LZW g.tif" \
    "$VIPS copy rgb4k.ppm v.tif[compression=lzw]" \
    "$NETPBM pnmtotiff -lzw rgb4k.ppm >n.tif"
# pixvat stretches the 16-bit values onto 8 bits by its automatic contrast; the peers by their
# own normalisation (vips: minimum to maximum).
convert_case "16-bit TIFF to PNG, gray16.tif" $((2048 * 2048 * 2)) p16.png \
    "$PIXVAT -output p16.png gray16.tif" \
    "$IM gray16.tif -normalize -depth 8 i16.png" \
    "$GM convert -limit threads 1 gray16.tif -normalize -depth 8 g16.png" \
    "$VIPS scale gray16.tif v16.png" \
    "$NETPBM sh -c 'tifftopnm gray16.tif | pnmnorm | pamdepth 255 | pnmtopng >n16.png'"
echo "(seconds, median of $ROUNDS rounds; ratio = pixvat / the fastest peer)"

echo
echo "| pixvat's peak memory (MiB)     | decoded  | peak RSS | 1.5 x decoded + 16 |"
echo "|--------------------------------|----------|----------|----------|"
printf '%s\n' "${MEMORY[@]}"

echo
echo "| output (bytes)                 | pixvat    | convert   | gm        | vips      | netpbm    |"
echo "|--------------------------------|-----------|-----------|-----------|-----------|-----------|"
for entry in "${SIZES[@]}"; do
    name="${entry%%:*}"
    p="${entry#*:}"
    stem="${p#p}"
    row="| $(printf '%-30s' "$name") |"
    for f in "$p" "i$stem" "g$stem" "v$stem" "n$stem"; do
        row+=" $(printf '%9s' "$(stat -c %s "$f" 2>/dev/null || echo -)") |"
    done
    echo "$row"
done
