#!/usr/bin/env bash
# ./run builds only the program it starts and the programs that one starts, configures only
# when needed, and hands the program its arguments. Runs the project's ./run and set-up on a
# small project of their own whose "programs" are scripts that say they ran.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"

fake="$work/fake"
mkdir -p "$fake/scripts"
cp "$ROOT/run" "$fake/run"
cp "$ROOT/scripts/setup.sh" "$fake/scripts/setup.sh"
cat >"$fake/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(P LANGUAGES NONE)
file(APPEND ${CMAKE_BINARY_DIR}/configured "configured\n")
foreach(program pitchwright skarp quorl pixvat drovik brindle other)
    file(WRITE ${CMAKE_BINARY_DIR}/${program}.sh "#!/bin/sh\necho \"${program} ran with $*\"\n")
    file(CHMOD ${CMAKE_BINARY_DIR}/${program}.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(exe ${CMAKE_BINARY_DIR}/bin/${program})
    add_custom_command(OUTPUT ${exe} COMMAND ${CMAKE_COMMAND} -E copy ${program}.sh ${exe})
    add_custom_target(${program} ALL DEPENDS ${exe})
endforeach()
PROJECT
built() { (cd "$fake/build/bin" 2>/dev/null && ls | paste -sd' ') || true; }
configures() { wc -l <"$fake/build/configured"; }

out=$(cd "$fake" && JOBS=1 ./run pixvat -h 2>&1) || fail "./run pixvat failed: $out"
[ "$out" = "pixvat ran with -h" ] || fail "./run pixvat printed: $out"
[ "$(built)" = pixvat ] || fail "./run pixvat built: $(built)"

out=$(cd "$fake" && JOBS=1 ./run pixvat -h 2>&1) || fail "the second ./run pixvat failed: $out"
[ "$out" = "pixvat ran with -h" ] || fail "the second ./run pixvat printed: $out"
[ "$(configures)" = 1 ] || fail "an up-to-date ./run configured again"

out=$(cd "$fake" && JOBS=1 ./run 2>&1) || fail "./run failed: $out"
[ "$out" = "pitchwright ran with " ] || fail "./run printed: $out"
[ "$(built)" = "brindle drovik pitchwright pixvat quorl" ] ||
    fail "./run pitchwright built: $(built)"

out=$(cd "$fake" && JOBS=1 ./run skarp "a b" 2>&1) || fail "./run skarp failed: $out"
[ "$(built)" = "brindle drovik pitchwright pixvat quorl skarp" ] ||
    fail "./run skarp built: $(built)"

out=$(cd "$fake" && JOBS=1 ./run other 2>&1) && fail "./run other started something: $out"
[[ "$out" == Usage:* ]] || fail "./run other printed: $out"
[ "$(configures)" = 1 ] || fail "./run configured more than once"

[ $failures -eq 0 ] && echo "./run builds its program and what it starts, configured once"
exit $((failures > 0))
