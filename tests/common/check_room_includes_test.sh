#!/bin/sh
# The room guard on a small tree of its own: quiet on includes that point down or stay in a
# room, and failing on each include that points up or sideways. $1 is check_room_includes.sh.
guard=${1:?usage: check_room_includes_test.sh CHECK_ROOM_INCLUDES_SH}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# A tree whose every include is allowed: each room includes itself and what lies beneath it.
clean() {
    rm -rf "$tree"/*
    for room in platform platform/qt platform/save platform/folder platform/settings platform/process \
        platform/start stadium quorl pixvat/image skarp standins/drovik \
        pitchwright/app bench tests/tools; do
        mkdir -p "$tree/$room"
    done
    printf '#include "platform/Platform.h"\n#include <string>\n' >"$tree/platform/a.cpp"
    printf '#include <QWidget>\n' >"$tree/platform/qt/a.cpp"
    printf '#include "platform/settings/InputFile.h"\n' >"$tree/platform/save/a.cpp"
    printf '#include "platform/save/Placement.h"\n' >"$tree/platform/folder/a.cpp"
    printf '#include "platform/SafeSave.h"\n' >"$tree/platform/settings/a.cpp"
    printf '#include "platform/settings/ProgramFolder.h"\n' >"$tree/platform/process/a.cpp"
    printf '#include "platform/process/EndingSignals.h"\n#include "platform/settings/InputFile.h"\n' \
        >"$tree/platform/start/a.cpp"
    printf '#include "platform/Platform.h"\n#include "stadium/OIFFile.h"\n' >"$tree/stadium/a.cpp"
    printf '#include "platform/Platform.h"\n#include "quorl/RAVfile.h"\n' >"$tree/quorl/a.cpp"
    printf '#include "platform/Platform.h"\n#include <queue>\n' >"$tree/pixvat/image/a.cpp"
    printf '#include "stadium/OIFFile.h"\n#include "quorl/RAVfile.h"\n#include <QWidget>\n' \
        >"$tree/skarp/a.cpp"
    printf '#include "stadium/OIFFile.h"\n' >"$tree/standins/drovik/a.cpp"
    printf '#include "skarp/a.h"\n#include "standins/drovik/a.h"\n' >"$tree/pitchwright/app/a.cpp"
    printf '#include "pitchwright/app/a.h"\n' >"$tree/bench/a.cpp"
    printf '#include "pitchwright/app/a.h"\n#include "tests/x.h"\n' >"$tree/tests/tools/a.cpp"
}

expect() { # expect STATUS WHAT
    "$guard" "$tree" >"$tree.out" 2>&1
    got=$?
    if { [ "$1" = pass ] && [ $got -ne 0 ]; } || { [ "$1" = fail ] && [ $got -eq 0 ]; }; then
        echo "expected the guard to $1 on $2:"
        cat "$tree.out"
        failures=$((failures + 1))
    fi
    rm -f "$tree.out"
}

clean
expect pass "includes that point down"

# plant FILE INCLUDE: one forbidden include in an otherwise clean tree.
while read -r file include; do
    clean
    printf '#include %s\n' "$include" >>"$tree/$file"
    expect fail "$include in $file"
done <<'EOF2'
platform/a.cpp "stadium/OIFFile.h"
platform/a.cpp "tests/common/test_support.h"
platform/a.cpp "pixvat/image/PvImageBase.h"
platform/save/a.cpp "platform/folder/FolderMark.h"
platform/folder/a.cpp "platform/qt/QtDialogs.h"
platform/folder/a.cpp "platform/start/StartBound.h"
platform/save/a.cpp "platform/start/StartBound.h"
platform/settings/a.cpp "platform/process/Process.h"
platform/settings/a.cpp "platform/save/Placement.h"
platform/process/a.cpp "platform/folder/FolderSwap.h"
platform/process/a.cpp "platform/start/DisplayCheck.h"
platform/start/a.cpp "platform/qt/GuardedApplication.h"
platform/start/a.cpp "platform/folder/FolderMark.h"
stadium/a.cpp "skarp/mdlModel.h"
stadium/a.cpp <QString>
stadium/a.cpp "quorl/RAVfile.h"
quorl/a.cpp "pitchwright/app/vorn.h"
quorl/a.cpp "stadium/OIFFile.h"
quorl/a.cpp "pixvat/image/PvImageBase.h"
pixvat/image/a.cpp "stadium/OIFFile.h"
pixvat/image/a.cpp "quorl/RAVfile.h"
pixvat/image/a.cpp <QImage>
skarp/a.cpp "pitchwright/model/OIFEditorOps.h"
skarp/a.cpp "standins/drovik/drovik.h"
standins/drovik/a.cpp "pitchwright/app/vorn.h"
standins/drovik/a.cpp "skarp/mdlModel.h"
EOF2
rm -f "$tree.out"
[ $failures -eq 0 ] && echo "the guard passed the clean tree and caught every planted include"
exit $((failures != 0))
