# The same sources built a second time with the sanitizers, in a tree of its own, whose whole
# test suite then runs as one test of this tree.
include(ExternalProject)
set(sanitized_dir ${CMAKE_BINARY_DIR}/sanitized)
ExternalProject_Add(sanitized_tree
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${sanitized_dir}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Debug -DATTRCOMP_SANITIZE=ON -DATTRCOMP_SANITIZED_SUITE=OFF
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               # The tree treats warnings as this one does; unset here, empty there.
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND "")
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
add_test(NAME sanitized_suite
         COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${sanitized_dir} --output-on-failure
                 -j ${cores} --timeout 300)
set_tests_properties(sanitized_suite PROPERTIES TIMEOUT 3000
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
