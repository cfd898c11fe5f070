# Tests of pixvat's command line, driver, file framework and formats, and of Pitchwright's two
# pixvat command lines. The CLI tests run the pixvat program; the robustness tests run again in
# the AddressSanitizer build.
set(PIXVAT_IO_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(pixvat_io_test_support STATIC ${PIXVAT_IO_TEST_DIR}/io_test_support.cpp)
target_link_libraries(pixvat_io_test_support PUBLIC pixvat_io pw_test_support)
pw_target_defaults(pixvat_io_test_support)

add_room_test(pixvat_io_tests
    SOURCES
        ${PIXVAT_IO_TEST_DIR}/command_line_test.cpp
        ${PIXVAT_IO_TEST_DIR}/cli_test.cpp
        ${PIXVAT_IO_TEST_DIR}/formats_test.cpp
        ${PIXVAT_IO_TEST_DIR}/judges_test.cpp
        ${PIXVAT_IO_TEST_DIR}/driver_test.cpp
    LINKS pixvat_io_test_support)
add_room_test(pixvat_formats_tests
    SOURCES
        ${PIXVAT_IO_TEST_DIR}/png_format_test.cpp
        ${PIXVAT_IO_TEST_DIR}/gif_format_test.cpp
        ${PIXVAT_IO_TEST_DIR}/jpeg_tiff_format_test.cpp
        ${PIXVAT_IO_TEST_DIR}/pitchwright_commands_test.cpp
    LINKS pixvat_io_test_support)
add_room_test(pixvat_io_robust_tests
    SOURCES
        ${PIXVAT_IO_TEST_DIR}/robust_test.cpp
        ${PIXVAT_IO_TEST_DIR}/formats_robust_test.cpp
    LINKS pixvat_io_test_support
    ROBUST)

foreach(test IN ITEMS pixvat_io_tests pixvat_formats_tests pixvat_io_robust_tests)
    if(TARGET ${test})
        add_dependencies(${test} pixvat)
    endif()
endforeach()
if(TARGET pixvat_io_tests)
    # pixvat must not load any Qt library.
    add_test(NAME pixvat_links_no_qt COMMAND sh -c "! ldd $<TARGET_FILE:pixvat> | grep -qi qt")
endif()
