#!/bin/sh
# Rooms include only their own floor and the floors beneath them. Every room folder is checked
# against the rooms it must not include; bench/ and tests/ may include anything. $1 is the
# source root. Prints every offending line; fails when there is one.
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

# Qt's headers: QString, QtCore/..., qglobal.h and the like.
qt='Q|q[a-z0-9_]*\.h|platform/qt/'
# The ground floor: the platform layer includes no other room.
check platform 'stadium/|quorl/|pixvat/|skarp/|standins/|pitchwright/|tests/'
# Inside it, the settings and input files are the lowest room, and the started programs stand
# on them alone; the start of the window programs, the saves and the working-folder code stand
# on both. The working-folder code stands on the saves too; the saves know nothing of the
# working folder, and none of them of the windows.
check platform/settings 'platform/(process|start|save|folder|qt)/'
check platform/process 'platform/(start|save|folder|qt)/'
check platform/start 'platform/(save|folder|qt)/'
check platform/save 'platform/(start|folder|qt)/'
check platform/folder 'platform/(start|qt)/'
# The first floor: the stadium model, Quorl and PIXVAT stand on platform alone, apart from one
# another; neither the stadium model nor PIXVAT uses Qt.
check stadium "$qt|quorl/|pixvat/|skarp/|standins/|pitchwright/|tests/"
check quorl 'stadium/|pixvat/|skarp/|standins/|pitchwright/|tests/'
check pixvat "$qt|stadium/|quorl/|skarp/|standins/|pitchwright/|tests/"
# The second floor: Skarp and the stand-ins, apart from one another, beneath Pitchwright.
check skarp 'standins/|pitchwright/|tests/'
check standins 'skarp/|pitchwright/|tests/'
exit $status
