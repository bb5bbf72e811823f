# cmake -DFUZZER=... -DWORK=... -DSECONDS=... -P fuzz_run.cmake -- SEED_DIR...
# Runs one fuzz target for SECONDS over the seeds of every SEED_DIR. libFuzzer writes new
# inputs into the first corpus directory only, so WORK/corpus goes first: the committed seeds
# are read, never written; a crashing input is kept in WORK and the run fails.
set(seeds)
set(after_dashes OFF)
math(EXPR last_arg "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last_arg})
    if(after_dashes)
        list(APPEND seeds "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_dashes ON)
    endif()
endforeach()
if(NOT seeds)
    message(FATAL_ERROR "no seed directory given after --")
endif()
foreach(dir IN LISTS seeds)
    if(NOT IS_DIRECTORY "${dir}")
        message(FATAL_ERROR "${dir}: no such seed directory")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048
            -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=${WORK}/
            ${WORK}/corpus ${seeds}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
file(WRITE ${WORK}/log ${out})
# The final DONE line alone: the inputs libFuzzer prints may hold brackets, which would keep a
# CMake list of all the lines from splitting.
string(REGEX MATCH "#[0-9]+[ \t]+DONE[^\n]*" summary "${out}")
if(summary)
    message(STATUS "${summary}")
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${status}); input and log in ${WORK}\n${out}")
endif()
