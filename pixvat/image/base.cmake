# pixvat_base: the image model shared by every PIXVAT room (abstract image, pixel codes,
# colour pixel, iterators, diagnostics and random numbers).
add_room(pixvat_base
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PvDiagnostics.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PvImageBase.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PvPixelCode.cpp)
