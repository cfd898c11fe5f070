# Shared set-up of ./run and ./test: Debian packages, ccache, configure and build.
# Sourced, not run; expects ROOT to be the project folder.

# Packages the programs need to build and run (fonts-wine: the windows' 8-point dialog font).
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libmeshoptimizer-dev
    libtiff-dev libpng-dev libjpeg-dev zlib1g-dev libdeflate-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev xdg-utils fonts-wine)

# Extra packages for the test suite: a virtual X server for OpenGL views, the independent
# tools and sample files the tests use as a second judge, the locale sources (a test builds a
# decimal-comma locale with localedef), and clang with its sanitizer and libFuzzer runtimes for
# scripts/fuzz. Packages are installed without recommendations: list every one the build or the
# tests use (the CTest case setup_lists_cover_required_files checks the build's).
TEST_PACKAGES=(xvfb xauth imagemagick graphicsmagick netpbm libtiff-tools pngcheck python-matplotlib-data
    libjpeg-turbo-progs giflib-tools assimp-testmodels assimp-utils lib3ds-dev
    libsdl2-image-tests locales clang libclang-rt-14-dev ghostscript nifti-bin ffmpeg view3dscene)

# Tools of the checks in scripts/ that the test suite itself does not need.
CHECK_PACKAGES=(debootstrap git)

# Peers of the benchmarks in bench/ beyond the test tools (the vips command line), and GNU
# time for the peak memory of a run.
BENCH_PACKAGES=(libvips-tools imagemagick graphicsmagick netpbm time)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The set-up tells what it is doing, a line per phase, when its output is a terminal; logs and
# pipes get only what they got before (the package line and errors).
progress() {
    if [ -t 1 ]; then echo "$*"; fi
}

# Installs whatever of the given packages is missing; silent when nothing is.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    progress "Updating the package lists"
    # Another apt run (an unattended upgrade, a second ./test) may hold the lock: wait for it.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
    progress "Downloading and installing ${#missing[@]} packages with what they need"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# ccache keys are made relative to the project folder, so a clone in another
# folder reuses the objects compiled here.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

JOBS="${JOBS:-$(nproc)}"

# Configures and builds the folder $1 with extra cmake arguments; quiet when up to date. On a
# terminal the first configure and every build that has work say so, and the build shows
# Ninja's own progress line; elsewhere the output is kept and shown only when a step fails.
build_tree() {
    local dir="$1"
    shift
    local log plan steps
    log=$(mktemp)
    [ -f "$ROOT/$dir/CMakeCache.txt" ] || progress "Configuring $dir/"
    # Configure every time: rooms join the build when their folder gets a CMakeLists.txt.
    if ! cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        return 1
    fi
    if [ -t 1 ]; then
        rm -f "$log"
        # A dry run tells whether there is anything to build, and how many steps; when it
        # fails, the real build below shows why.
        if plan=$(cmake --build "$ROOT/$dir" -- -n 2>&1) &&
            grep -q '^ninja: no work to do' <<<"$plan"; then
            return 0
        fi
        steps=$(sed -nE 's/^\[[0-9]+\/([0-9]+)\].*/\1/p' <<<"$plan" | tail -1)
        if [ "$steps" = 1 ]; then
            progress "Building $dir/ (1 step)"
        else
            progress "Building $dir/${steps:+ ($steps steps)}"
        fi
        # Ninja writes its errors to the terminal as they come.
        cmake --build "$ROOT/$dir" -j "$JOBS" || return 1
        return 0
    fi
    if ! cmake --build "$ROOT/$dir" -j "$JOBS" >>"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}
