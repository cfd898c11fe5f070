#!/usr/bin/env bash
# The set-up's progress: on a terminal a line per phase and Ninja's progress line, silence when
# nothing is to do, and the log of a failing step on a terminal or not; configure only when it
# is needed, and a build of the named targets only. Builds small projects of its own with
# scripts/setup.sh's build_tree; `script` gives the runs a terminal.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"

# A project of three steps; $2 "step" makes the second fail, "configure" fails configuring.
project() {
    local dir="$work/$1" fault="${2:-}"
    mkdir -p "$dir"
    {
        echo 'cmake_minimum_required(VERSION 3.25)'
        echo 'project(P LANGUAGES NONE)'
        [ "$fault" = configure ] && echo 'message(FATAL_ERROR "broken on purpose")'
        echo 'foreach(i 1 2 3)'
        if [ "$fault" = step ]; then
            echo '  if(i EQUAL 2)'
            echo '    add_custom_command(OUTPUT out${i} COMMAND ${CMAKE_COMMAND} -E echo "step two broke"'
            echo '        COMMAND ${CMAKE_COMMAND} -E false)'
            echo '  else()'
            echo '    add_custom_command(OUTPUT out${i} COMMAND ${CMAKE_COMMAND} -E touch out${i})'
            echo '  endif()'
        else
            echo '  add_custom_command(OUTPUT out${i} COMMAND ${CMAKE_COMMAND} -E touch out${i})'
        fi
        echo '  list(APPEND outs out${i})'
        echo 'endforeach()'
        echo 'add_custom_target(outs ALL DEPENDS ${outs})'
    } >"$dir/CMakeLists.txt"
}

# Runs a set-up command over project $1 with (tty) or without (pipe) a terminal; the output
# lands in $work/out without carriage returns, the status in $work/status.
run() {
    local mode="$1" name="$2" command="$3" driver="$work/driver.sh"
    cat >"$driver" <<DRIVER
source "$ROOT/scripts/setup.sh"
ROOT="$work/$name"
JOBS=1
$command
echo \$? >"$work/status"
DRIVER
    if [ "$mode" = tty ]; then
        TERM=xterm script -qec "bash '$driver'" /dev/null </dev/null >"$work/raw" 2>&1
    else
        bash "$driver" >"$work/raw" 2>&1 </dev/null
    fi
    tr -d '\r' <"$work/raw" >"$work/out"
}
has() { grep -qF -- "$1" "$work/out"; }
quiet() { [ ! -s "$work/out" ]; }
status() { cat "$work/status"; }

project good
run tty good "build_tree build"
[ "$(status)" = 0 ] || fail "a good build failed"
has "Configuring build/" || fail "no configure line on a terminal"
has "Building build/ (3 steps)" || fail "no build line on a terminal"
has "[3/3]" || fail "no Ninja progress line on a terminal"
[ -f "$work/good/build/out3" ] || fail "the build did not build"

run tty good "build_tree build"
quiet || fail "an up-to-date tree is not quiet on a terminal: $(cat "$work/out")"

rm "$work/good/build/out2"
run tty good "build_tree build"
has "Building build/ (1 step)" || fail "a one-step build is not announced"
has "Configuring" && fail "a configured tree announced a first configure"

run tty good "ensure_packages bash coreutils"
quiet || fail "installed packages are not quiet: $(cat "$work/out")"

# The packages found installed are kept and trusted until dpkg's database changes; apt-get is
# replaced by a stand-in that says what it would do.
stamp="$work/good/build/installed-packages.txt"
[ "$(cat "$stamp" 2>/dev/null)" = "$(printf 'bash\ncoreutils')" ] ||
    fail "the packages found installed were not kept"
stub='as_root() { echo "would run: $*"; }'
echo no-such-package-pw >>"$stamp"
run pipe good "$stub; ensure_packages bash no-such-package-pw"
quiet || fail "a kept package list newer than dpkg's database was not trusted: $(cat "$work/out")"
touch -d '2000-01-01' "$stamp"
run pipe good "$stub; ensure_packages bash no-such-package-pw"
has "Installing: no-such-package-pw" || fail "a kept list older than dpkg's database was trusted"

project piped
run pipe piped "build_tree build"
[ "$(status)" = 0 ] || fail "a good build without a terminal failed"
quiet || fail "a build without a terminal is not quiet: $(cat "$work/out")"
[ -f "$work/piped/build/out3" ] || fail "the build without a terminal did not build"

project step step
project configure configure
for mode in tty pipe; do
    run "$mode" step "build_tree build"
    [ "$(status)" != 0 ] || fail "a failing step reported success ($mode)"
    has "step two broke" || fail "the failing step's output is not shown ($mode)"
    run "$mode" configure "build_tree build-$mode"
    [ "$(status)" != 0 ] || fail "a failing configure reported success ($mode)"
    has "broken on purpose" || fail "the configure log is not shown ($mode)"
done

# Configure runs only when it is needed: a tree that is up to date, or built for another target,
# is not configured again; a folder that gains its CMakeLists.txt, a file configure puts in place
# that has gone, and other arguments are. A project of two targets and an optional folder, on
# the project's own helpers (cmake/NotedPaths.cmake); every configure adds a line to
# build/configured.
mkdir -p "$work/rooms"
cat >"$work/rooms/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(P LANGUAGES NONE)
list(APPEND CMAKE_MODULE_PATH "$ROOT/cmake")
include(NotedPaths)
file(APPEND \${CMAKE_BINARY_DIR}/configured "configured\n")
foreach(t one two)
    add_custom_command(OUTPUT out_\${t} COMMAND \${CMAKE_COMMAND} -E touch out_\${t})
    add_custom_target(\${t} ALL DEPENDS out_\${t})
endforeach()
pw_add_folder_if_present(\${CMAKE_SOURCE_DIR}/extra)
if(NOT EXISTS \${CMAKE_BINARY_DIR}/put.ini)
    file(WRITE \${CMAKE_BINARY_DIR}/put.ini "shipped")
endif()
pw_note_path(\${CMAKE_BINARY_DIR}/put.ini)
PROJECT
built="$work/rooms/build"
configures() { if [ -f "$built/configured" ]; then wc -l <"$built/configured"; else echo 0; fi; }

run tty rooms "build_tree build --target two"
[ "$(status)" = 0 ] || fail "building one target failed: $(cat "$work/out")"
has "Building build/ (1 step)" || fail "the one target's step is not announced: $(cat "$work/out")"
[ -f "$built/out_two" ] && [ ! -f "$built/out_one" ] || fail "not only the named target was built"
[ "$(configures)" = 1 ] || fail "the first build did not configure once"

run tty rooms "build_tree build --target one"
[ -f "$built/out_one" ] || fail "the second target was not built"
has "Configuring" && fail "a configured tree was configured again for another target"
run tty rooms "build_tree build"
quiet || fail "a built tree is not quiet: $(cat "$work/out")"
[ "$(configures)" = 1 ] || fail "an up-to-date tree was configured again"

mkdir -p "$work/rooms/extra"
echo 'add_custom_command(OUTPUT out_extra COMMAND ${CMAKE_COMMAND} -E touch out_extra)
add_custom_target(extra ALL DEPENDS out_extra)' >"$work/rooms/extra/CMakeLists.txt"
run pipe rooms "build_tree build"
[ "$(configures)" = 2 ] || fail "a folder that got its CMakeLists.txt did not configure"
[ -f "$built/extra/out_extra" ] || fail "the new folder's target was not built"

rm "$built/put.ini"
run pipe rooms "build_tree build"
[ "$(configures)" = 3 ] || fail "a file configure puts in place went and no configure followed"
[ "$(cat "$built/put.ini")" = shipped ] || fail "the file configure puts in place is not back"

run pipe rooms "build_tree build -DOTHER=1"
[ "$(configures)" = 4 ] || fail "other arguments did not configure"
run pipe rooms "build_tree build -DOTHER=1"
[ "$(configures)" = 4 ] || fail "the same arguments configured again"
run tty rooms "build_tree build --always-configure -DOTHER=1"
[ "$(configures)" = 5 ] || fail "--always-configure did not configure"
quiet || fail "an asked-for configure of an up-to-date tree is not quiet: $(cat "$work/out")"

[ $failures -eq 0 ] &&
    echo "set-up progress shown on a terminal, quiet runs quiet, failures shown, configure only" \
        "when needed"
exit $((failures > 0))
