# Tests of pixvat's command line, driver, file framework and formats. The CLI tests run the
# pixvat program; the robustness tests run again in the AddressSanitizer build.
set(PIXVAT_IO_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_room_test(pixvat_io_tests
    SOURCES
        ${PIXVAT_IO_TEST_DIR}/io_test_support.cpp
        ${PIXVAT_IO_TEST_DIR}/command_line_test.cpp
        ${PIXVAT_IO_TEST_DIR}/cli_test.cpp
        ${PIXVAT_IO_TEST_DIR}/formats_test.cpp
        ${PIXVAT_IO_TEST_DIR}/judges_test.cpp
        ${PIXVAT_IO_TEST_DIR}/driver_test.cpp
    LINKS pixvat_io)
add_room_test(pixvat_io_robust_tests
    SOURCES
        ${PIXVAT_IO_TEST_DIR}/io_test_support.cpp
        ${PIXVAT_IO_TEST_DIR}/robust_test.cpp
    LINKS pixvat_io
    ROBUST)
add_dependencies(pixvat_io_robust_tests pixvat)
if(TARGET pixvat_io_tests)
    add_dependencies(pixvat_io_tests pixvat)
    # pixvat must not load any Qt library.
    add_test(NAME pixvat_links_no_qt COMMAND sh -c "! ldd $<TARGET_FILE:pixvat> | grep -qi qt")
endif()
