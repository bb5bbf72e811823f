# attrcomp_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program; every TEST in it becomes a CTest test, so CTest runs them in parallel.
function(attrcomp_test name)
    if(NOT ATTRCOMP_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT 300)
endfunction()
