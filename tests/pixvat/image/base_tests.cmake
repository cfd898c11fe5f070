# Tests of pixvat_base: diagnostics and random numbers, the colour pixel, pixel codes and the
# conversion helpers. The abstract image and the iterators are tested with the concrete
# images in tests/pixvat/ops.
add_room_test(pixvat_base_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/diagnostics_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/pixel_types_test.cpp
    LINKS pixvat_base)
