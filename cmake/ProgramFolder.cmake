# The program folder (bin/) gets the shipped default config.ini when it has none. A config.ini
# that is there, the user's or one the options dialog wrote, is never replaced or touched.
# Included by the top level; also runs as a script:
#   cmake -DSOURCE=default.ini -DDEST=bin/config.ini -P cmake/ProgramFolder.cmake

# Copies SOURCE to DEST when nothing at all is at DEST. A dangling link is left alone too:
# copying would write wherever it points.
function(pw_put_if_missing source dest)
    if(EXISTS "${dest}" OR IS_SYMLINK "${dest}")
        return()
    endif()
    get_filename_component(folder "${dest}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    # Written beside the target and moved into place, so an interrupted copy leaves no half
    # config.ini. NO_REPLACE keeps a file that appeared meanwhile; it links rather than renames,
    # so the temporary name is removed either way.
    file(COPY_FILE "${source}" "${dest}.part")
    file(RENAME "${dest}.part" "${dest}" NO_REPLACE RESULT renamed)
    file(REMOVE "${dest}.part")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT DEFINED SOURCE OR NOT DEFINED DEST)
        message(FATAL_ERROR "Usage: cmake -DSOURCE=FILE -DDEST=FILE -P ProgramFolder.cmake")
    endif()
    pw_put_if_missing("${SOURCE}" "${DEST}")
endif()
