# Run by cpack once it has built the Debian package (CPACK_POST_BUILD_SCRIPTS): puts right the
# two fields of its control file that CPack does not get right, and builds the package again
# from the same files with dpkg-deb.
# - Installed-Size: CPack follows the links it packs (bin/ into lib/pitchwright/, lib/pitchwright/
#   into share/pitchwright/), so it counts the programs, the settings, the readme and the guide
#   twice. It is counted here as dpkg-gencontrol counts it: each file's size in KiB, rounded up,
#   and 1 KiB for each link and folder.
# - Depends: a package named by hand (at the version of the newest function pixvat calls) and
#   found again by dpkg-shlibdeps is named once, at the higher of its two versions.

# Sets `out` to the Depends value with each package named once: a package named with ">=" twice
# keeps the higher version, one named without a version gives way to one with it; anything else
# (alternatives, other relations) stays as it is.
function(pw_merged_depends depends out)
    string(REPLACE ", " ";" items "${depends}")
    set(keys)
    foreach(item IN LISTS items)
        # A bare name or anything else is its own key; "NAME (>= VERSION)" is NAME's.
        set(key "${item}")
        set(version "")
        if(item MATCHES "^([^ |]+) \\(>= ([^)]+)\\)$")
            set(key "${CMAKE_MATCH_1}")
            set(version "${CMAKE_MATCH_2}")
        endif()
        if(NOT DEFINED "kept_${key}")
            list(APPEND keys "${key}")
            set("kept_${key}" "${item}")
            set("version_${key}" "${version}")
            continue()
        endif()
        if(version STREQUAL "")
            continue()
        endif()
        set(higher TRUE)
        if(NOT "${version_${key}}" STREQUAL "")
            execute_process(COMMAND dpkg --compare-versions "${version}" gt "${version_${key}}"
                RESULT_VARIABLE lower)
            if(lower)
                set(higher FALSE)
            endif()
        endif()
        if(higher)
            set("kept_${key}" "${item}")
            set("version_${key}" "${version}")
        endif()
    endforeach()
    set(merged)
    foreach(key IN LISTS keys)
        list(APPEND merged "${kept_${key}}")
    endforeach()
    string(REPLACE ";" ", " merged "${merged}")
    set(${out} "${merged}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(root "${CPACK_TOPLEVEL_DIRECTORY}/settle")
    file(REMOVE_RECURSE "${root}")
    execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${root}"
        RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
        message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}: ${why}")
    endif()

    execute_process(COMMAND sh -c [[
        find "$1" -mindepth 1 -path "$1/DEBIAN" -prune -o \( -type f -printf 'f %s\n' \) \
            -o -printf 'o\n' |
            awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 }
                 END { print kib + 0 }']] sh "${root}"
        OUTPUT_VARIABLE kib OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT kib MATCHES "^[0-9]+$")
        message(FATAL_ERROR "the files of ${deb} cannot be counted")
    endif()

    file(READ "${root}/DEBIAN/control" control)
    if(NOT "\n${control}" MATCHES "\nDepends: ([^\n]*)")
        message(FATAL_ERROR "${deb} names no dependencies")
    endif()
    pw_merged_depends("${CMAKE_MATCH_1}" depends)
    string(REGEX REPLACE "\nDepends: [^\n]*" "\nDepends: ${depends}" control "\n${control}")
    string(REGEX REPLACE "\nInstalled-Size: [^\n]*" "\nInstalled-Size: ${kib}" control
        "${control}")
    string(SUBSTRING "${control}" 1 -1 control)
    file(WRITE "${root}/DEBIAN/control" "${control}")

    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${deb}"
        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
    file(REMOVE_RECURSE "${root}")
    if(failed)
        message(FATAL_ERROR "dpkg-deb cannot build ${deb} again: ${why}")
    endif()
endforeach()
