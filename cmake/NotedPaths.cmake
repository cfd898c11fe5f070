# Paths whose presence the configure step depends on without reading them: the folders that
# join the build once they have a CMakeLists.txt, and files that configure puts in place when
# they are missing. Ninja re-runs CMake when a file that configure read changes, but it cannot
# see such a path come or go; the set-up (scripts/setup.sh) compares the list written at the
# end of configure, noted-paths.txt in the build folder, with the tree and configures again
# when they differ.

# Notes that configure depends on whether `path` exists.
function(pw_note_path path)
    set_property(GLOBAL APPEND PROPERTY PW_NOTED_PATHS "${path}")
endfunction()

# Adds `folder` to the build when it has a CMakeLists.txt, noting that path either way.
macro(pw_add_folder_if_present folder)
    pw_note_path(${folder}/CMakeLists.txt)
    if(EXISTS ${folder}/CMakeLists.txt)
        add_subdirectory(${folder})
    endif()
endmacro()

# Writes "present PATH" or "absent PATH" per noted path, as the tree is once configure is done.
function(_pw_write_noted_paths file)
    get_property(paths GLOBAL PROPERTY PW_NOTED_PATHS)
    set(text "")
    foreach(path IN LISTS paths)
        if(EXISTS "${path}")
            string(APPEND text "present ${path}\n")
        else()
            string(APPEND text "absent ${path}\n")
        endif()
    endforeach()
    file(WRITE "${file}" "${text}")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
    CALL _pw_write_noted_paths ${CMAKE_BINARY_DIR}/noted-paths.txt)
