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
    "./usr/share/icons/hicolor/256x256/apps/talvora-zevo.png"
    "./usr/lib/systemd/user/talvora-zevo-poll.service"
    "./usr/lib/systemd/user/talvora-zevo-poll.timer"
    "./usr/lib/systemd/user/talvora-zevo-web.service")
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
# The timer runs the poll of the installed command line; it is not enabled by the package.
set(unpacked ${OUT_DIR}/unpacked)
execute_process(COMMAND dpkg-deb -x ${debs} ${unpacked} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
endif()
file(READ ${unpacked}/usr/lib/systemd/user/talvora-zevo-poll.service service)
file(READ ${unpacked}/usr/lib/systemd/user/talvora-zevo-poll.timer timer)
file(READ ${unpacked}/usr/lib/systemd/user/talvora-zevo-web.service web)
foreach(pair "service|ExecStart=/usr/bin/talvora-zevo-cli poll" "service|Type=oneshot"
             "timer|OnUnitActiveSec=" "timer|Unit=talvora-zevo-poll.service" "timer|WantedBy=timers.target"
             "web|ExecStart=/usr/bin/talvora-zevo-cli serve" "web|WantedBy=default.target")
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 which)
    list(GET parts 1 needed)
    string(FIND "${${which}}" "${needed}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the ${which} file lacks ${needed}:\n${${which}}")
    endif()
endforeach()
if(EXISTS ${unpacked}/etc/systemd OR EXISTS ${unpacked}/usr/lib/systemd/user/timers.target.wants
   OR EXISTS ${unpacked}/usr/lib/systemd/user/default.target.wants)
    message(FATAL_ERROR "the package enables the timer or the web view itself")
endif()
file(READ ${unpacked}/usr/share/doc/talvora-zevo/README.md readme)
foreach(needed "systemctl --user enable --now talvora-zevo-poll.timer"
               "systemctl --user enable --now talvora-zevo-web.service")
    string(FIND "${readme}" "${needed}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the README does not say how to turn on: ${needed}")
    endif()
endforeach()
message(STATUS "package ${debs} checked")
