# Builds the .deb from BUILD_DIR into OUT_DIR and checks what it holds.
file(REMOVE_RECURSE ${OUT_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT_DIR}
                    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
file(GLOB debs ${OUT_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE files RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c failed")
endif()
set(expected
    "./usr/lib/talvora-zevo/talvora-zevo"
    "./usr/lib/talvora-zevo/talvora-zevo-cli"
    "./usr/lib/talvora-zevo/regsim"
    "./usr/bin/talvora-zevo -> ../lib/talvora-zevo/talvora-zevo"
    "./usr/bin/talvora-zevo-cli -> ../lib/talvora-zevo/talvora-zevo-cli"
    "./usr/share/applications/talvora-zevo.desktop"
    "./usr/share/icons/hicolor/256x256/apps/talvora-zevo.png")
foreach(entry ${expected})
    string(FIND "${files}" "${entry}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package lacks ${entry}; it holds:\n${files}")
    endif()
endforeach()
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends OUTPUT_VARIABLE fields)
foreach(needed "Package: talvora-zevo" "firebird3.0-server-core" "libqt6sql6-ibase" "qt6-translations-l10n")
    string(FIND "${fields}" "${needed}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package's fields lack ${needed}:\n${fields}")
    endif()
endforeach()
message(STATUS "package ${debs} checked")
