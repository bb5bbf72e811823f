# Builds the Debian package from the build tree, checks it with lintian (no errors allowed),
# unpacks it into a scratch root with dpkg -x and runs the programs from there.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/out
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack ended with ${status}:\n${out}")
endif()
file(GLOB debs ${WORK}/out/*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK}/out, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb --field ${debs} Package Version
                RESULT_VARIABLE status OUTPUT_VARIABLE fields)
if(NOT status EQUAL 0 OR NOT fields STREQUAL "Package: attrcomp\nVersion: ${VERSION}\n")
    message(FATAL_ERROR "package fields:\n${fields}")
endif()

execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends)
if(NOT depends MATCHES "libc6")
    message(FATAL_ERROR "the package depends on: '${depends}'")
endif()

if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (Debian package lintian); the package cannot be checked")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error ${debs}
                RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE ignored)
if(NOT status EQUAL 0 OR tags MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian ended with ${status}:\n${tags}")
endif()
message(STATUS "lintian:\n${tags}")

execute_process(COMMAND dpkg -x ${debs} ${WORK}/root RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg -x ended with ${status}:\n${out}")
endif()
foreach(path bin/attrcomp bin/redirx bin/afadump bin/mkdict share/man/man1/attrcomp.1.gz
             share/man/man5/attrcomp.5.gz share/man/man1/redirx.1.gz share/man/man1/afadump.1.gz
             share/man/man1/mkdict.1.gz share/doc/attrcomp/copyright
             share/doc/attrcomp/changelog.gz)
    if(NOT EXISTS ${WORK}/root/usr/${path})
        message(FATAL_ERROR "the package does not install usr/${path}")
    endif()
endforeach()

set(bin ${WORK}/root/usr/bin)
# The output is compared byte for byte through files: execute_process would drop the CR.
string(HEX "3.2-860623 QUIBLCK   MULTI-USR 01\r\n" version_line)
execute_process(COMMAND ${bin}/attrcomp -version RESULT_VARIABLE status
                OUTPUT_FILE ${WORK}/version.txt)
file(READ ${WORK}/version.txt line HEX)
if(NOT status EQUAL 0 OR NOT line STREQUAL version_line)
    message(FATAL_ERROR "attrcomp -version from the package ended with ${status}: ${line}")
endif()

# redirx from the package runs attrcomp from the package with its output in a file.
file(WRITE ${WORK}/out.txt "")
execute_process(COMMAND ${bin}/redirx NUL ${WORK}/out.txt 2 ${bin}/attrcomp -version
                RESULT_VARIABLE status)
file(READ ${WORK}/out.txt line HEX)
if(NOT status EQUAL 0 OR NOT line STREQUAL version_line)
    message(FATAL_ERROR "redirx from the package ended with ${status}: ${line}")
endif()

execute_process(COMMAND ${bin}/afadump --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0 OR NOT usage MATCHES "^Usage: afadump")
    message(FATAL_ERROR "afadump --help from the package ended with ${status}: '${usage}'")
endif()

# mkdict, attrcomp and afadump from the package, one after the other on a scratch database.
file(WRITE ${WORK}/shop.dict "record customer\nfield custno 1 6 2\n")
file(WRITE ${WORK}/shop.atr "record-type customer\ncustno: (unique) >= 1000\n")
execute_process(COMMAND ${bin}/mkdict ${WORK}/shop.dict ${WORK}/db RESULT_VARIABLE status
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "mkdict from the package ended with ${status}: ${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DBPATH=${WORK}/db ${bin}/attrcomp ${WORK}/shop.atr
                RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "attrcomp from the package ended with ${status}: ${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DBPATH=${WORK}/db ${bin}/afadump
                RESULT_VARIABLE status OUTPUT_VARIABLE shown)
set(field "customer.custno: field 1, long numeric, length 6\n  default  unique\n")
string(APPEND field "  item     >= 1000\n")
string(FIND "${shown}" "${field}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "afadump from the package ended with ${status}:\n${shown}")
endif()
