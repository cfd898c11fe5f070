# The timing harness of the pixvat benchmarks that compare whole processes with the peers; sourced
# by them. ROUNDS must be set.

# Installs the peers, makes every run single-threaded, finds the tools (IM, GM, VIPS, NETPBM
# for the netpbm pipelines on one processor) and moves into a temporary folder removed at exit.
# Needs ROOT and PIXVAT.
bench_prepare() {
    source "$ROOT/scripts/setup.sh"
    ensure_packages "${BENCH_PACKAGES[@]}"
    export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1
    IM="$(command -v convert-im6.q16 || command -v convert)"
    GM="$(command -v gm)"
    VIPS="$(command -v vips)"
    local tool
    for tool in "$PIXVAT" "$IM" "$GM" "$VIPS" "$(command -v pgmmedian)" "$(command -v taskset)"; do
        [ -x "$tool" ] || {
            echo "missing: $tool (libvips-tools, netpbm, imagemagick, graphicsmagick)" >&2
            exit 1
        }
    done
    NETPBM="taskset -c 0"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    cd "$work"
}
# Copies the named shared benchmark inputs from DATA (PIXBENCH_DATA, default
# /tmp/pixbench/data) into the current folder, making them there first with make_inputs.sh
# (MAKE_INPUTS) when one is missing. Needs ROOT.
bench_shared_inputs() {
    local data="${PIXBENCH_DATA:-/tmp/pixbench/data}"
    local make="${MAKE_INPUTS:-$ROOT/../shared/bench/make_inputs.sh}"
    local name
    for name in "$@"; do
        [ -s "$data/$name" ] && continue
        [ -f "$make" ] || {
            echo "no inputs in $data and no make_inputs.sh (set MAKE_INPUTS)" >&2
            exit 1
        }
        bash "$make" "$data"
        break
    done
    for name in "$@"; do cp "$data/$name" .; done
}

# Writes gray.pgm, the 2048 x 2048 8-bit gray input of the pixvat benchmarks: rows of one
# random stretch, each shifted, so every run measures the same bytes.
bench_gray_pgm() {
    python3 - <<'PY'
import random
random.seed(7)
row = bytes(random.getrandbits(8) for _ in range(1 << 16))
w = h = 2048
gray = bytearray()
for y in range(h):
    off = (y * 977) % (1 << 16)
    gray += (row[off:] + row[:off])[:w]
open("gray.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(gray))
PY
}

# Writes what earlier runs left in the cache to the disk, outside any time measured. Without it
# a tool that syncs its output (pixvat's durable saves) also waits for the writes of the tool
# before it: pixvat's fdatasync took 23 to 32 ms right after the median peers, 3 to 6 ms once
# their files were on disk. The peers never sync, so it changes nothing of theirs. SETTLE=0
# leaves it out.
settle() { [ "${SETTLE:-1}" = 0 ] || sync; }

# Wall time of one run in nanoseconds, read from the shell's own clock (EPOCHREALTIME): no
# process of its own inside the time measured (a `date` at each end added about 5 ms per run).
# Every run starts settled.
once() {
    local start end
    settle
    start=${EPOCHREALTIME/./}
    sh -c "$1" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    echo $(((end - start) * 1000))
}

# Prints the head of the table bench_case fills, with the before columns when BEFORE is set.
bench_table_header() {
    local header="| case                           | pixvat | convert| gm     | vips   | netpbm | ratio |"
    local rule="|--------------------------------|--------|--------|--------|--------|--------|-------|"
    if [ -n "${BEFORE:-}" ]; then
        header+=" before | ratio |"
        rule+="--------|-------|"
    fi
    echo "$header"
    echo "$rule"
}

# The median of the numbers on standard input (blank-separated).
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# One case: a name and five commands (pixvat, convert, gm, vips, netpbm; "-" when a tool has
# no such operation). Every round runs each command once, in turn. With BEFORE naming another
# pixvat, its run of the first command (writing b_<file>) joins each round and the row gets a
# before column; with ONLY set, only the cases whose name holds that text run.
bench_case() {
    local name="$1"
    shift
    if [ -n "${ONLY:-}" ] && [[ "$name" != *"$ONLY"* ]]; then
        return 0
    fi
    local -a cmds=("$@") times=()
    if [ -n "${BEFORE:-}" ]; then
        local before="${1//$PIXVAT/$BEFORE}"
        cmds+=("${before//-output /-output b_}")
    fi
    local i r
    for i in "${!cmds[@]}"; do times[i]=""; done
    for r in $(seq "$ROUNDS"); do
        for i in "${!cmds[@]}"; do
            [ "${cmds[i]}" = "-" ] && continue
            times[i]="${times[i]} $(once "${cmds[i]}")"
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
        ratio = (p == "-" || best == "") ? "-" : sprintf("%.2f", p / best)
        before = (b == "" || best == "") ? "" : sprintf(" %6s | %5.2f |", b, b / best)
        printf "| %-30s | %6s | %6s | %6s | %6s | %6s | %5s |%s\n", n, p, c, g, v, m, ratio, before }'
}
