# Helpers every folder uses, so the targets share one shape.
#
# tolvane_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [NO_PCH])
#   A static library; the source tree's src/ is its public include root, so code includes
#   "platform/Preferences.h", "pdf/core/VaraVadidEdodModels.h" and so on.
#
# tolvane_dev_verbs(SOURCES ... LIBS ...)
#   Adds files to the tolvane-dev tool (scenes, probes, fixtures registered with the macros of
#   tools/dev/DevRegistry.h) and the libraries they need.
#
# tolvane_test(NAME SOURCES ... LIBS ... [GUI] [LABELS ...] [TIMEOUT s])
#   A GoogleTest program with the shared test main (temporary HOME and XDG folders per test process).
#   GUI tests get a QApplication on the offscreen platform; others a QCoreApplication.

function(tolvane_library name)
    cmake_parse_arguments(ARG "NO_PCH" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE tolvane_warnings ${ARG_PRIVATE_LIBS})
    if(NOT ARG_NO_PCH)
        tolvane_use_pch(${name})
    endif()
endfunction()

function(tolvane_dev_verbs)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    foreach(src IN LISTS ARG_SOURCES)
        get_filename_component(abs ${src} ABSOLUTE)
        set_property(GLOBAL APPEND PROPERTY TOLVANE_DEV_SOURCES ${abs})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TOLVANE_DEV_LIBS ${ARG_LIBS})
endfunction()

# A program that may convert HTML loads the web renderer's module (src/pdf/conversion): built before it.
function(tolvane_needs_web_renderer name)
    if(TARGET tolvane_web_renderer)
        add_dependencies(${name} tolvane_web_renderer)
    endif()
endfunction()

function(tolvane_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tolvane_needs_web_renderer(${name})
    target_link_libraries(${name} PRIVATE tolvane_warnings tolvane_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
    tolvane_use_pch(${name})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE tolvane_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE tolvane_test_main)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(_props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        list(APPEND _props LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_props}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLVANE_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# Precompiled Qt Core headers for targets that use Qt (the daemon does not). With
# CMAKE_DISABLE_PRECOMPILE_HEADERS (several build trees on one disk: each header is 170 MB a target) the same
# header is included in every source instead, so the sources compile the same either way.
function(tolvane_use_pch target)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-include ${PROJECT_SOURCE_DIR}/cmake/pch.h>)
    else()
        target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch.h>)
    endif()
endfunction()
