# Renders one manual page (tables through tbl) with every groff warning enabled; any warning,
# or a missing section heading, fails.
if(NOT GROFF)
    message(FATAL_ERROR "groff is not installed; the manual pages cannot be checked")
endif()
execute_process(COMMAND ${GROFF} -t -man -Tutf8 -ww -P-cbou ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${PAGE}: groff ended with ${status}:\n${warnings}")
endif()
string(REPLACE "|" ";" sections "${SECTIONS}")
foreach(section ${sections})
    string(FIND "${text}" "\n${section}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE}: no section ${section}")
    endif()
endforeach()
