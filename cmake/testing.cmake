# GoogleTest built here from its sources, when the top-level file was given them.
if(ATTRCOMP_TESTS AND ATTRCOMP_GOOGLETEST_SOURCE AND NOT TARGET GTest::gtest)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Without link-time optimisation, which its old policies would only warn about.
    set(attrcomp_ipo ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
    add_subdirectory(${ATTRCOMP_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${attrcomp_ipo})
    # Built with its own flags, not with this project's warnings.
    set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")
endif()

# Tests that run under wine start its session first (cmake/wine_session.sh says why).
set(attrcomp_test_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "(^|/)wine(64)?(-stable)?$")
    set(attrcomp_test_emulator ${PROJECT_SOURCE_DIR}/cmake/wine_session.sh
                               ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# attrcomp_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program; every TEST in it becomes a CTest test, so CTest runs them in parallel.
# In a cross build CTest runs them through CMAKE_CROSSCOMPILING_EMULATOR.
function(attrcomp_test name)
    if(NOT ATTRCOMP_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/testing/test_scratch_names.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} testing GTest::gtest GTest::gtest_main)
    if(attrcomp_test_emulator)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${attrcomp_test_emulator}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 300)
endfunction()
