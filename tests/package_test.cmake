# Builds the Debian package from the build tree, unpacks it into a scratch root with dpkg -x
# and runs the programs from there.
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

execute_process(COMMAND dpkg -x ${debs} ${WORK}/root RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg -x ended with ${status}:\n${out}")
endif()
foreach(path bin/attrcomp bin/redirx bin/afadump share/man/man1/attrcomp.1
             share/man/man1/redirx.1 share/man/man1/afadump.1)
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
