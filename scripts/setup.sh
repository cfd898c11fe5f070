# Shared set-up of ./run and ./test: Debian packages, ccache, configure and build.
# Sourced, not run; expects ROOT to be the project folder.

# Packages the programs need to build and run (libxcb1-dev: the X library the start's watch asks
# the display through, on the program's own connection; fonts-wine: the windows' 8-point dialog font;
# acl, attr, fusefat, dosfstools and python3-fusepy: the tools that give saves the ACLs,
# attributes and FUSE and FAT file systems they are tried on).
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev libxcb1-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri libmeshoptimizer-dev
    libtiff-dev libpng-dev libjpeg-dev zlib1g-dev libdeflate-dev libacl1-dev libattr1-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev xdg-utils fonts-wine
    acl attr fusefat dosfstools python3-fusepy)

# Extra packages for the test suite: a virtual X server for OpenGL views, the independent
# tools and sample files the tests use as a second judge, the locale sources (a test builds a
# decimal-comma locale with localedef), clang with its sanitizer and libFuzzer runtimes for
# scripts/fuzz, the judges of the install (desktop-file-validate, man and col), and dpkg-dev and
# file, with which cpack builds the Debian package whose fields the install test reads, and
# dbus-daemon, a session bus of the start's tests' own. Packages
# are installed without recommendations: list every one the build or the tests use (the CTest
# case setup_lists_cover_required_files checks the build's).
TEST_PACKAGES=(xvfb xauth imagemagick graphicsmagick netpbm libtiff-tools pngcheck python-matplotlib-data
    libjpeg-turbo-progs giflib-tools assimp-testmodels assimp-utils lib3ds-dev
    libsdl2-image-tests locales clang libclang-rt-14-dev ghostscript nifti-bin ffmpeg view3dscene
    desktop-file-utils man-db bsdextrautils dpkg-dev file dbus-daemon)

# Tools of the checks in scripts/ beyond the build's (dpkg-dev makes the Debian package's
# dependencies with dpkg-shlibdeps, for the test suite too; lintian judges the package).
CHECK_PACKAGES=(debootstrap git dpkg-dev lintian)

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

# Installs whatever of the given packages is missing; silent when nothing is. One dpkg-query
# call answers for the whole list (a package it does not know is simply not listed); the list
# it found installed is kept in build/installed-packages.txt and trusted while dpkg's database
# has not changed since, so an up-to-date ./run asks dpkg nothing.
ensure_packages() {
    local stamp="$ROOT/build/installed-packages.txt" name status p
    local -A installed=()
    local missing=()
    if [ "$stamp" -nt /var/lib/dpkg/status ]; then
        while read -r name; do
            installed["$name"]=1
        done <"$stamp"
        for p in "$@"; do
            [ -n "${installed[$p]:-}" ] || missing+=("$p")
        done
        [ ${#missing[@]} -eq 0 ] && return 0
        installed=()
        missing=()
    fi
    while IFS=$'\t' read -r name status; do
        [ "$status" = "install ok installed" ] && installed["$name"]=1
    done < <(dpkg-query -W -f='${Package}\t${Status}\n' "$@" 2>/dev/null || true)
    for p in "$@"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        # Only a help for the next call: a folder we cannot write costs a query each time.
        { mkdir -p "$ROOT/build" && printf '%s\n' "$@" >"$stamp"; } 2>/dev/null || true
        return 0
    fi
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

# True when the build folder $1 must be configured before it is built: it never was (or its
# last configure failed), it was configured with other arguments than $2..., or a path the
# configure step looked at has come or gone since (a room folder that got its CMakeLists.txt,
# a config.ini that was deleted: see cmake/NotedPaths.cmake). Whatever else changes, Ninja
# sees for itself, re-running CMake when one of the files that configure read has changed.
needs_configure() {
    local tree="$1" saved="" state path IFS=$'\n'
    shift
    [ -f "$tree/build.ninja" ] && [ -f "$tree/setup-arguments.txt" ] || return 0
    # Read by the shell itself, like everything an up-to-date ./run does: each program started
    # costs time on a loaded machine.
    IFS= read -r -d '' saved <"$tree/setup-arguments.txt" || true
    [ "$saved" = "$*"$'\n' ] || return 0
    [ -f "$tree/noted-paths.txt" ] || return 1
    while IFS=' ' read -r state path; do
        if [ -e "$path" ]; then
            [ "$state" = present ] || return 0
        else
            [ "$state" = absent ] || return 0
        fi
    done <"$tree/noted-paths.txt"
    return 1
}

# Configures when needed and builds the folder $1; quiet when up to date.
#   build_tree DIR [--always-configure] [--target NAME]... [CMAKE_ARG]...
# Without --target everything is built. On a terminal a configure that is needed and every
# build that has work say so, and the build shows Ninja's own progress line; elsewhere the
# output is kept and shown only when a step fails.
build_tree() {
    local dir="$1"
    shift
    local tree="$ROOT/$dir" always=0 targets=() args=() log plan steps jobs out
    while [ $# -gt 0 ]; do
        case "$1" in
        --always-configure) always=1 ;;
        --target)
            targets+=("$2")
            shift
            ;;
        *) args+=("$1") ;;
        esac
        shift
    done
    args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
        -DCMAKE_C_COMPILER_LAUNCHER=ccache "${args[@]}")
    if needs_configure "$tree" "${args[@]}"; then
        progress "Configuring $dir/"
        always=1
    fi
    if [ $always = 1 ]; then
        rm -f "$tree/setup-arguments.txt"
        log=$(mktemp)
        if ! cmake -S "$ROOT" -B "$tree" "${args[@]}" >"$log" 2>&1; then
            cat "$log"
            rm -f "$log"
            return 1
        fi
        rm -f "$log"
        printf '%s\n' "${args[@]}" >"$tree/setup-arguments.txt"
    fi
    # A dry run tells whether there is anything to build, and how many steps; an up-to-date
    # tree ends here. When it fails, the real build below shows why.
    if plan=$(ninja -C "$tree" -n "${targets[@]}" 2>&1) &&
        [[ $plan == *"ninja: no work to do"* ]]; then
        return 0
    fi
    jobs="${JOBS:-$(nproc)}"
    if [ -t 1 ]; then
        # A dry run that would first re-run CMake cannot count the steps after it.
        [[ $plan == *"Re-running CMake"* ]] ||
            steps=$(sed -nE 's/^\[[0-9]+\/([0-9]+)\].*/\1/p' <<<"$plan" | tail -1)
        if [ "${steps:-}" = 1 ]; then
            progress "Building $dir/ (1 step)"
        else
            progress "Building $dir/${steps:+ ($steps steps)}"
        fi
        # Ninja writes its errors to the terminal as they come.
        (cd "$tree" && ninja -j "$jobs" "${targets[@]}") || return 1
        return 0
    fi
    if ! out=$(cd "$tree" && ninja -j "$jobs" "${targets[@]}" 2>&1); then
        printf '%s\n' "$out"
        return 1
    fi
}
