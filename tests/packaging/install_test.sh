#!/usr/bin/env bash
# The install: `cmake --install` into a fresh prefix lays the toolset out as Debian software has
# it; the installed pixvat runs from the PATH and converts; its manual page is found; the
# desktop entries are valid and their icons there; the installed Pitchwright makes its program
# folder in the user's data folder, a new project is made there, and nothing is written into
# the install; man pitchwright names the guide. The Debian package's Depends, Recommends and
# Installed-Size are what they should be.
# $1 is the build folder, $2 the source folder's tests/data, $3 the batch tool (coretool).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup/test_common.sh"
build="$1"
data="$2"
coretool="$3"
prefix="$work/usr"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install failed"
    exit 1
}

# The programs on the PATH are links into the folder that holds what they start.
for program in pitchwright skarp quorl pixvat; do
    [ -L "$prefix/bin/$program" ] || fail "bin/$program is no link"
    [ "$(readlink "$prefix/bin/$program")" = "../lib/pitchwright/$program" ] ||
        fail "bin/$program links to $(readlink "$prefix/bin/$program")"
done
for program in pitchwright skarp quorl pixvat drovik brindle; do
    [ -f "$prefix/lib/pitchwright/$program" ] && [ -x "$prefix/lib/pitchwright/$program" ] ||
        fail "lib/pitchwright/$program is no program"
done
[ -f "$prefix/lib/pitchwright/installed" ] || fail "the install's mark is missing"
cmp -s "$prefix/lib/pitchwright/config.ini" "$ROOT/platform/settings/default_config.ini" ||
    fail "lib/pitchwright/config.ini is not the shipped settings"
[ -L "$prefix/lib/pitchwright/config.ini" ] && [ -f "$prefix/share/pitchwright/config.ini" ] ||
    fail "the shipped settings are not in share/pitchwright, linked from lib/pitchwright"
if [ -d "$ROOT/pitchwright/help" ]; then
    [ -f "$prefix/lib/pitchwright/help/index.html" ] || fail "the help guide is not installed"
fi
# The readme of Help > View Readme..., beside the guide, naming the project's version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -L "$prefix/lib/pitchwright/readme.txt" ] && [ -f "$prefix/share/pitchwright/readme.txt" ] ||
    fail "the readme is not in share/pitchwright, linked from lib/pitchwright"
grep -qx "Pitchwright toolset, version $version" "$prefix/lib/pitchwright/readme.txt" ||
    fail "the installed readme does not name version $version"

# Desktop entries, valid, each with its icon at every size.
for program in pitchwright skarp quorl; do
    entry="$prefix/share/applications/$program.desktop"
    [ -f "$entry" ] || fail "$program.desktop is missing"
    said=$(desktop-file-validate "$entry" 2>&1) || fail "$program.desktop: $said"
    [ -z "$said" ] || fail "$program.desktop: $said"
    grep -qx "Exec=$program" "$entry" || fail "$program.desktop does not start $program"
    grep -qx "Icon=$program" "$entry" || fail "$program.desktop names another icon"
    for size in 48 128 256; do
        icon="$prefix/share/icons/hicolor/${size}x$size/apps/$program.png"
        got=$(identify -format '%wx%h' "$icon" 2>/dev/null) || got="no picture"
        [ "$got" = "${size}x$size" ] || fail "$icon: $got"
    done
done

# Manual pages, compressed, one per program on the PATH; man finds pixvat's through the PATH.
for program in pitchwright skarp quorl pixvat; do
    page="$prefix/share/man/man1/$program.1.gz"
    gzip -t "$page" 2>/dev/null || fail "$program.1.gz is missing or not compressed"
    said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
        fail "man cannot show $program.1"
    [ -z "$said" ] || fail "$program.1: $said"
done
shown=$(env -u MANPATH PATH="$prefix/bin:/usr/bin:/bin" MANWIDTH=100 man -P cat pixvat 2>/dev/null |
    col -b) || true
grep -q "pixvat - convert and process 2D and 3D images" <<<"$shown" ||
    fail "man pixvat does not find the installed page"

# The installed pixvat, from the PATH: its help and a conversion.
help=$(cd "$work" && PATH="$prefix/bin:$PATH" pixvat -h 2>&1) || fail "pixvat -h failed"
grep -q "Usage: PIXVAT \[-options\] image/image_list" <<<"$help" || fail "pixvat -h: $help"
(cd "$work" && PATH="$prefix/bin:$PATH" pixvat -output out.png -png "$data/pixvat/bmp24.bmp" \
    >"$work/convert.log" 2>&1) || fail "the conversion failed: $(cat "$work/convert.log")"
pngcheck -q "$work/out.png" >/dev/null 2>&1 || fail "the converted picture is no PNG"
[ "$(identify -format '%wx%h' "$work/out.png")" = "$(identify -format '%wx%h' "$data/pixvat/bmp24.bmp")" ] ||
    fail "the converted picture has another size"

# The installed Pitchwright's first start makes the user's program folder with the shipped
# settings, and nothing in the install; a second start keeps the user's settings.
# Files with their sizes and times, folders by name (the batch tool is put in and taken out).
listing() { (cd "$prefix" && find . \( -type d -printf '%p/\n' \) -o -printf '%p %s %T@\n' | sort); }
before=$(listing)
start_pitchwright() {
    env -i HOME="$work/home" PATH="$prefix/bin:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen \
        XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
        pitchwright >"$work/pitchwright.log" 2>&1 &
    local pid=$! waited=0
    while [ ! -f "$work/home/.local/share/Pitchwright/config.ini" ] && [ $waited -lt 200 ] &&
        kill -0 $pid 2>/dev/null; do
        sleep 0.05
        waited=$((waited + 1))
    done
    # The start-up window waits for the user: the run is ended once the folder is there.
    sleep 0.5
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
}
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
start_pitchwright
own="$work/home/.local/share/Pitchwright"
cmp -s "$own/config.ini" "$ROOT/platform/settings/default_config.ini" ||
    fail "the first start did not make $own/config.ini: $(cat "$work/pitchwright.log")"
printf '[Startup]\nNewProj=1\n' >"$own/config.ini"
start_pitchwright
[ "$(cat "$own/config.ini")" = "$(printf '[Startup]\nNewProj=1')" ] ||
    fail "a later start replaced the user's config.ini"

# A new project from a stadium of a stand-in game install, made as the installed programs make
# it (the batch tool beside them drives the creation): in the user's program folder, with the
# drovik and brindle of the install and no Brindle line in the registry.
mkdir -p "$work/game/data" "$work/home/.config/Pitchwright"
cp "$data/standins/stad1.big" "$work/game/data/"
printf '[HKEY_LOCAL_MACHINE]\nSOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir=%s/\n' \
    "$work/game" >"$work/home/.config/Pitchwright/registry.ini"
cp "$coretool" "$prefix/lib/pitchwright/coretool"
env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/home/.config" \
    "$prefix/lib/pitchwright/coretool" new-project 1 Red >"$work/new.log" 2>&1 ||
    fail "no new project in the user's program folder: $(cat "$work/new.log")"
rm "$prefix/lib/pitchwright/coretool"
grep -q '^project|Red|0|4$' "$work/new.log" || fail "the new project: $(cat "$work/new.log")"
[ -f "$own/temp/stadium.oif" ] || fail "the new project's model is not in $own/temp"

# The guide and the readme as the installed Help menu opens them for this user, whose program
# folder has neither: those of the install.
cp "$coretool" "$prefix/lib/pitchwright/coretool"
for item in contents readme; do
    opened=$(env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/home/.config" \
        "$prefix/lib/pitchwright/coretool" menu-command "$own" $item 2>&1) || opened="failed: $opened"
    file=${opened##*|}
    case $item in
    contents) want="$prefix/lib/pitchwright/help/index.html" ;;
    readme) want="$prefix/lib/pitchwright/readme.txt" ;;
    esac
    [ "$file" = "$want" ] && [ -f "$file" ] || fail "Help $item opens $opened, not $want"
    # xdg-open that finds no browser, a minute after its start, is told: what to install, and
    # the key of this user's own config.ini that names a program instead.
    said=$(env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/home/.config" \
        "$prefix/lib/pitchwright/coretool" menu-command "$own" $item --ended 3 --after 60000 2>&1) ||
        said="failed: $said"
    case $item in
    contents) needed="A web browser is needed" key=hh.exe ;;
    readme) needed="A web browser or a text editor is needed" key=notepad ;;
    esac
    for words in "found no program to show it" "$needed" \
        "$own/config.ini, section [Programs], key $key" told; do
        grep -qF -- "$words" <<<"$said" || fail "Help $item with no browser does not say $words: $said"
    done
done
# The file dialogs that a build tree starts in its program folder start in this user's home,
# not in the hidden program folder.
shown=$(env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/home/.config" \
    "$prefix/lib/pitchwright/coretool" menu-command "$own" files-folder 2>&1) || shown="failed: $shown"
[ "$shown" = "folder|$work/home" ] || fail "the file dialogs start in $shown, not $work/home"
# Tools > Quorl starts the install's quorl, not one lying in the user's program folder.
mkdir -p "$own/Tools"
printf '#!/bin/sh\n' >"$own/Tools/quorl"
chmod +x "$own/Tools/quorl"
started=$(env -i HOME="$work/home" PATH=/usr/bin:/bin XDG_CONFIG_HOME="$work/home/.config" \
    "$prefix/lib/pitchwright/coretool" menu-command "$own" quorl 2>&1) || started="failed: $started"
case "$started" in
*"start|$prefix/lib/pitchwright/quorl|"*) ;;
*) fail "Tools > Quorl starts $started, not the install's quorl" ;;
esac
rm -r "$own/Tools"
rm "$prefix/lib/pitchwright/coretool"

# Pitchwright's manual page says where the guide is, installed and in a build tree.
manual=$(LC_ALL=C.UTF-8 MANWIDTH=400 man -P cat -l "$prefix/share/man/man1/pitchwright.1.gz" 2>&1)
for guide in /usr/share/pitchwright/help/index.html build/bin/help/index.html; do
    grep -qF "$guide" <<<"$manual" || fail "man pitchwright does not name the guide at $guide"
done
# Every installed place the guide, the readme and that page name is there: under the prefix for
# /usr, in this user's program folder for ~/.local/share/Pitchwright (its temp made by the
# project above), in the build tree for build/bin (but its temp, which the first project makes).
named=$( (cat "$ROOT"/pitchwright/help/*.html | grep -o '<code>[^<]*</code>' |
    sed 's/<[^>]*>//g'; grep -ohE '(~|/usr|build/bin)[^ ()]*' \
    "$prefix/lib/pitchwright/readme.txt" <(echo "$manual")) |
    grep -E '^(/usr/|~/\.local/share/Pitchwright|build/bin)' | sed 's/[.,;:]$//' | sort -u)
[ -n "$named" ] || fail "the guide names no installed place"
while read -r place; do
    case $place in
    /usr/*) at="$prefix${place#/usr}" ;;
    "~/.local/share/Pitchwright"*) at="$own${place#"~/.local/share/Pitchwright"}" ;;
    build/bin/temp*) continue ;;
    build/bin*) at="$build/bin${place#build/bin}" ;;
    esac
    [ -e "$at" ] ||
        fail "the guide, the readme or man pitchwright names $place, which is not there ($at)"
done <<<"$named"

after=$(listing)
[ "$before" = "$after" ] || fail "the programs wrote into the install: $(diff <(echo "$before") <(echo "$after"))"

# The Debian package's fields say the truth: each dependency named once, a browser recommended
# for the guide, and Installed-Size what its files take.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/package.log" 2>&1 || {
    cat "$work/package.log"
    fail "cpack failed"
    exit 1
}
deb=$(ls "$work"/package/pitchwright_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
named=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)
[ -z "$named" ] || fail "Depends names more than once: $named ($depends)"
grep -Eq '(^|, )zlib1g \(>= 1:1\.2\.0\)(,|$)' <<<"$depends" ||
    fail "Depends does not ask for the zlib1g of deflateBound: $depends"
# xdg-open tells a file's type with file where no MIME tool is installed: without it, no text
# editor ever shows the readme.
grep -Eq '(^|, )file(,|$)' <<<"$depends" || fail "Depends does not name file: $depends"
# A real browser first, which apt installs, and the virtual www-browser that any installed
# browser satisfies.
[ "$(dpkg-deb -f "$deb" Recommends)" = "dillo | www-browser" ] ||
    fail "the package recommends $(dpkg-deb -f "$deb" Recommends), not dillo | www-browser"
dpkg-deb -x "$deb" "$work/unpacked"
size=$(dpkg-deb -f "$deb" Installed-Size)
taken=$(du -sk "$work/unpacked" | cut -f1)
[ $((size * 10)) -ge $((taken * 9)) ] && [ $((size * 10)) -le $((taken * 11)) ] ||
    fail "Installed-Size is $size KiB, the files take $taken KiB"

exit $((failures > 0))
