# Tests of the PNG, GIF, JPEG and TIFF formats and of Pitchwright's two pixvat command lines;
# the robustness tests run again in the AddressSanitizer build.
set(PIXVAT_FORMATS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
add_room_test(pixvat_formats_tests
    SOURCES
        ${PIXVAT_FORMATS_TEST_DIR}/io_test_support.cpp
        ${PIXVAT_FORMATS_TEST_DIR}/png_format_test.cpp
        ${PIXVAT_FORMATS_TEST_DIR}/gif_format_test.cpp
        ${PIXVAT_FORMATS_TEST_DIR}/jpeg_tiff_format_test.cpp
        ${PIXVAT_FORMATS_TEST_DIR}/pitchwright_commands_test.cpp
    LINKS pixvat_io)
add_room_test(pixvat_formats_robust_tests
    SOURCES
        ${PIXVAT_FORMATS_TEST_DIR}/io_test_support.cpp
        ${PIXVAT_FORMATS_TEST_DIR}/formats_robust_test.cpp
    LINKS pixvat_io
    ROBUST)
add_dependencies(pixvat_formats_robust_tests pixvat)
if(TARGET pixvat_formats_tests)
    add_dependencies(pixvat_formats_tests pixvat)
endif()
