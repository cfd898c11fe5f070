# One place for the flags every target of ours gets.

set(PW_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)

# Applies the include root, C++20 and our warning flags to a target.
function(pw_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_compile_options(${target} PRIVATE ${PW_WARNINGS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # Single-precision results must not change with fused multiply-adds (clang fuses
        # even when folding constants).
        target_compile_options(${target} PRIVATE -ffp-contract=off)
    endif()
endfunction()

# add_room(name SOURCES ... [LINKS ...] [QT])
#   A static library whose headers are included from the project root
#   ("pixvat/image/PvImageBase.h"). QT turns on AUTOMOC/AUTOUIC/AUTORCC.
function(add_room name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    pw_target_defaults(${name})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
endfunction()

# add_program(name SOURCES ... LINKS ... [QT]): a thin executable in bin/.
function(add_program name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    pw_target_defaults(${name})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
endfunction()

# add_room_test(name SOURCES ... [LINKS ...] [LABELS ...] [ENV ...] [QT] [ROBUST])
#   One GoogleTest executable registered with CTest. ROBUST marks the reader
#   robustness tests, which ./test also runs in the AddressSanitizer build;
#   in a PW_ROBUST_ONLY build every other test is skipped.
function(add_room_test name)
    cmake_parse_arguments(ARG "QT;ROBUST" "" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
    if(PW_ROBUST_ONLY AND NOT ARG_ROBUST)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} pw_test_support GTest::gtest GTest::gmock)
    # Window tests need a QApplication before the first test; the others use GoogleTest's main.
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE pw_qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    pw_target_defaults(${name})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    set(labels ${ARG_LABELS})
    if(ARG_ROBUST)
        list(APPEND labels robust)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" "PW_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ${ARG_ENV})
    # The tests are listed when CTest starts, not after each link: building runs no test
    # program, so nothing they print breaks into Ninja's progress line.
    # gtest_discover_tests splits list values given in PROPERTIES (a second environment entry
    # became a property name and the labels were lost), so the properties are set by a file
    # that CTest includes after the discovered tests.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS)
    set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${props_file}
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "    ENVIRONMENT \"${env}\" LABELS \"${labels}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
