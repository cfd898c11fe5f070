#!/bin/sh
# Rooms include only rooms beneath them: nothing under skarp/ or standins/ includes anything of
# pitchwright/, and nothing under stadium/ includes Qt (or platform/qt/), pitchwright/, skarp/
# or quorl/. $1 is the source root. Prints every offending line; fails when there is one.
root=${1:?usage: check_room_includes.sh SOURCE_ROOT}
status=0

# check FOLDER PATTERN: PATTERN is an extended regular expression for the start of a forbidden
# include target, after its < or ".
check() {
    if [ ! -d "$root/$1" ]; then
        echo "no folder $root/$1"
        status=1
        return
    fi
    found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.c' \
        --include='*.cc' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$root/$1")
    if [ -n "$found" ]; then
        echo "$1/ includes what it must not:"
        echo "$found"
        status=1
    fi
}

check skarp 'pitchwright/'
check standins 'pitchwright/'
# Qt's headers: QString, QtCore/..., qglobal.h and the like.
check stadium 'Q|q[a-z0-9_]*\.h|platform/qt/|pitchwright/|skarp/|quorl/'
exit $status
