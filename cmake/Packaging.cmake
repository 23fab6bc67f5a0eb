# Installation and the Debian package (cpack -G DEB from the build folder).
#
# The three programs go into one private folder, as they are built: the window finds the
# simulator for its demonstration beside itself, and the command line shares the window's
# settings, log and database through the folder's rules (a folder the user cannot write sends
# all of them to the user's data folder, ~/.local/share/TalvoraZevo). The window and the
# command line are linked into the PATH; the menu entry starts the window.
include(GNUInstallDirs)

set(TZ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/talvora-zevo)
install(TARGETS talvora-zevo talvora-zevo-cli regsim RUNTIME DESTINATION ${TZ_INSTALL_PROGRAM_DIR})
foreach(program talvora-zevo talvora-zevo-cli)
    # A relative link, so the package's tree works wherever it is unpacked.
    file(RELATIVE_PATH target_path /${CMAKE_INSTALL_BINDIR} /${TZ_INSTALL_PROGRAM_DIR}/${program})
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK \"${target_path}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)
    ")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/src/app/resources/talvora-zevo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/resources/talvora-zevo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
# Debian keeps a package's documents under its own name.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/talvora-zevo)
# The unattended poll: a systemd user timer and its service, off until the owner enables them
# (README, "Опрос по расписанию"); the web view beside it, off as well (README, "Веб-просмотр").
install(FILES ${PROJECT_SOURCE_DIR}/src/cli/systemd/talvora-zevo-poll.service
              ${PROJECT_SOURCE_DIR}/src/cli/systemd/talvora-zevo-poll.timer
              ${PROJECT_SOURCE_DIR}/src/cli/systemd/talvora-zevo-web.service
        DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvora-zevo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VENDOR "Talvora Zevo")
set(CPACK_PACKAGE_CONTACT "Talvora Zevo <support@talvora-zevo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Articles, sales and journal of a Talvora cash register")
set(CPACK_PACKAGE_INSTALL_DIRECTORY talvora-zevo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries the programs link are found by dpkg-shlibdeps; the engine, the SQL driver, the
# platform plugins and Qt's Russian texts are loaded at run time and are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, firebird3.0-common, libqt6sql6-ibase, qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)
