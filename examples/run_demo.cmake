# Runs the example: mkdict, then attrcomp with DBPATH set to the new dictionary, then afadump
# to show what was compiled, then afadump --source to write the source back, which compiles
# to the same file.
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

file(COPY_FILE ${OUT}/db/lkorva.afa ${OUT}/first.afa)
message(STATUS "afadump --source > ${OUT}/shop_back.atr:")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DBNAME --unset=DATETP
                        DBPATH=${OUT}/db ${AFADUMP} --source
                WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE status
                OUTPUT_FILE ${OUT}/shop_back.atr
                ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "afadump --source ended with status ${status}:\n${problem}")
endif()
file(READ ${OUT}/shop_back.atr source)
string(REPLACE "\r\n" "\n" source "${source}")
message("${source}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DBNAME --unset=DATETP --unset=KORVA
                        DBPATH=${OUT}/db ${ATTRCOMP} shop_back.atr
                WORKING_DIRECTORY ${OUT}
                RESULT_VARIABLE status
                ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "attrcomp shop_back.atr ended with status ${status}:\n${diagnostics}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/first.afa ${OUT}/db/lkorva.afa
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "shop_back.atr compiles to another lkorva.afa than shop.atr")
endif()
message(STATUS "attrcomp shop_back.atr: the same lkorva.afa, byte for byte")
