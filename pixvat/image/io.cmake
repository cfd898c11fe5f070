# pixvat_io: the command line, the processing driver, the file framework and the formats; and
# the thin pixvat program.
add_room(pixvat_io
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/PvImageFormat.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/CommandLineSettings.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/usage_text.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/banner.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/PvImageFile.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/PvColorMap.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/PvImageReader.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/PvBMPImage.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/PvPGMImage.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/pixvat_main.cpp
    LINKS pixvat_ops)
add_program(pixvat SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp LINKS pixvat_io)
