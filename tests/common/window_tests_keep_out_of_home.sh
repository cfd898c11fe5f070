#!/bin/sh
# A window test program run with a home folder of its own and no XDG_CONFIG_HOME: its tests
# pass and leave nothing in that home's configuration folder, where Qt keeps the file dialogs'
# history (QtProject.conf) and the programs their settings. Tests that wrote there would read
# and change the user's own files and depend on what an earlier run left.
# $1 is the test program, $2 a GoogleTest filter choosing tests that use real file dialogs.
program=${1:?usage: window_tests_keep_out_of_home.sh TEST_PROGRAM FILTER}
filter=${2:?usage: window_tests_keep_out_of_home.sh TEST_PROGRAM FILTER}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if ! HOME=$home env -u XDG_CONFIG_HOME "$program" --gtest_filter="$filter" >"$home/run.log" 2>&1; then
    cat "$home/run.log"
    echo "the tests failed"
    exit 1
fi
left=$(find "$home/.config" -mindepth 1 2>/dev/null)
if [ -n "$left" ]; then
    echo "the tests wrote into the user's configuration folder:"
    echo "$left"
    exit 1
fi
