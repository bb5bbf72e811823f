# The fuzz targets built in a tree of their own with clang, and a short run of each over its
# seed corpus as one test of this tree.
include(ExternalProject)
find_program(ATTRCOMP_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(fuzz_tree_dir ${CMAKE_BINARY_DIR}/fuzzing)
set(ATTRCOMP_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs as a test")
ExternalProject_Add(fuzz_tree
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${fuzz_tree_dir}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${ATTRCOMP_CLANGXX}
               -DATTRCOMP_FUZZ=ON -DATTRCOMP_TESTS=OFF -DATTRCOMP_SANITIZED_SUITE=OFF
               -DATTRCOMP_FUZZ_SUITE=OFF
               # The tree treats warnings as this one does; unset here, empty there.
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND "")
# The seed directories (under fuzz/corpus) of each target; a target not named here has the one
# named for it. The round trip starts from every source seed and from its own.
set(fuzz_seeds_roundtrip source roundtrip)
foreach(target source dictionary catalogue values roundtrip)
    if(DEFINED fuzz_seeds_${target})
        set(seeds ${fuzz_seeds_${target}})
    else()
        set(seeds ${target})
    endif()
    list(TRANSFORM seeds PREPEND ${CMAKE_SOURCE_DIR}/fuzz/corpus/)
    add_test(NAME fuzz_${target}
             COMMAND ${CMAKE_COMMAND} -DFUZZER=${fuzz_tree_dir}/fuzz/${target}_fuzzer
                     -DWORK=${CMAKE_BINARY_DIR}/fuzz_runs/${target}
                     -DSECONDS=${ATTRCOMP_FUZZ_SECONDS}
                     -P ${CMAKE_SOURCE_DIR}/cmake/fuzz_run.cmake -- ${seeds})
    set_tests_properties(fuzz_${target} PROPERTIES TIMEOUT 600
        ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endforeach()
