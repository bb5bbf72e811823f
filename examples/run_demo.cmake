# Runs the example: mkdict, then attrcomp with DBPATH set to the new dictionary, then afadump
# to show what was compiled.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/db)

execute_process(COMMAND ${MKDICT} ${EXAMPLE}/shop.dict ${OUT}/db RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "mkdict failed with status ${status}")
endif()

message(STATUS "attrcomp shop.atr (DBPATH=${OUT}/db)")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DBNAME --unset=DATETP --unset=KORVA
                        DBPATH=${OUT}/db ${ATTRCOMP} ${EXAMPLE}/shop.atr
                WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE status
                ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "attrcomp ended with status ${status}:\n${diagnostics}")
endif()

file(SIZE ${OUT}/db/lkorva.afa size)
message(STATUS "wrote ${OUT}/db/lkorva.afa, ${size} bytes")
message(STATUS "afadump (DBPATH=${OUT}/db):")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DBNAME --unset=DATETP
                        DBPATH=${OUT}/db ${AFADUMP}
                WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE shown
                ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "afadump ended with status ${status}:\n${problem}")
endif()
message("${shown}")
