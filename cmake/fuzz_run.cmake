# cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=... -P fuzz_run.cmake
# Runs one fuzz target for SECONDS over its seeds. New inputs go into WORK/corpus, never into
# the committed seeds; a crashing input is kept in WORK and the run fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048
            -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=${WORK}/
            ${WORK}/corpus ${SEEDS}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
file(WRITE ${WORK}/log ${out})
string(REGEX MATCHALL "[^\n]*(Done [0-9]+ runs|cov: [0-9]+ ft: [0-9]+ corp:)[^\n]*" lines "${out}")
list(LENGTH lines n)
if(n GREATER 0)
    math(EXPR last "${n} - 1")
    list(GET lines ${last} summary)
    message(STATUS "${summary}")
endif()
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${status}); input and log in ${WORK}\n${out}")
endif()
