# What `cmake --install` puts where, and the Debian packages CPack makes of it:
#
#   bin/morvane, bin/Morvane -> morvane, bin/morvane-sim         component console
#   share/man/man1/morvane.1, Morvane.1, morvane-sim.1
#   lib/udev/rules.d/60-morvane.rules                          (MORVANE_UDEV_RULES_DIR)
#   bin/MorvaneWin, share/applications/morvanewin.desktop,     component gui, when MorvaneWin
#   share/icons/hicolor/scalable/apps/morvanewin.svg,          is built
#   share/man/man1/MorvaneWin.1
#
# The console package needs nothing beyond what every Debian system has (the C and C++
# libraries and zlib); the dialog program's package brings in wxWidgets.
include(GNUInstallDirs)

set(MORVANE_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rule for the boards' adapters is installed, relative to the prefix or absolute")
set(MORVANE_PACKAGE_CONTACT "Morvane developers <morvane@morvane.example>" CACHE STRING
    "Maintainer of the Debian packages")

set(MORVANE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(MORVANE_VERSION ${PROJECT_VERSION})
foreach(page morvane morvane-sim MorvaneWin)
  configure_file(packaging/man/${page}.1 ${MORVANE_PACKAGING_DIR}/man/${page}.1 @ONLY)
endforeach()
# Morvane.1 is a link to morvane.1, in the tree as installed, so "man -l" reads either.
file(CREATE_LINK morvane.1 ${MORVANE_PACKAGING_DIR}/man/Morvane.1 SYMBOLIC)
file(CREATE_LINK morvane ${MORVANE_PACKAGING_DIR}/Morvane SYMBOLIC)

install(PROGRAMS $<TARGET_FILE:Morvane> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME morvane COMPONENT console)
# Installed under another name than the target's, so stripped here as install(TARGETS) would.
if(CMAKE_STRIP)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/morvane\")
  endif()" COMPONENT console)
endif()
install(FILES ${MORVANE_PACKAGING_DIR}/Morvane DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
install(TARGETS morvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
install(FILES ${MORVANE_PACKAGING_DIR}/man/morvane.1 ${MORVANE_PACKAGING_DIR}/man/Morvane.1
              ${MORVANE_PACKAGING_DIR}/man/morvane-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT console)
install(FILES packaging/60-morvane.rules DESTINATION ${MORVANE_UDEV_RULES_DIR} COMPONENT console)
set(MORVANE_PACKAGE_COMPONENTS console)
if(TARGET MorvaneWin)
  install(TARGETS MorvaneWin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(FILES packaging/morvanewin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  install(FILES packaging/morvanewin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  install(FILES ${MORVANE_PACKAGING_DIR}/man/MorvaneWin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
  list(APPEND MORVANE_PACKAGE_COMPONENTS gui)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${MORVANE_RIGHTS_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${MORVANE_PACKAGE_CONTACT}")

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${MORVANE_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVANE_WEB_SITE}")
set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME morvane)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME morvane-gui)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_CONSOLE_DESCRIPTION
    "read and write Amiga floppy disks through a Morvane interface board\n\
The console program morvane reads Amiga disks into ADF and SCP images, writes ADF, SCP and\n\
IPF images to disks, converts between SCP and ADF images without a board, runs a guided\n\
hardware diagnostic and changes the board's settings. morvane-sim is a virtual board for\n\
trying it without hardware. A udev rule gives the dialout group access to the boards' adapters.")
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "dialog program for Morvane interface boards\n\
MorvaneWin reads and writes Amiga floppy disks through a Morvane interface board from a\n\
dialog, with a desktop entry.")
set(CPACK_DEBIAN_CONSOLE_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The layout of an installation, checked by installing into a directory of the build.
if(MORVANE_TESTS)
  add_test(NAME Packaging.InstallLayout
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DGUI=$<TARGET_EXISTS:MorvaneWin>
                   -P ${CMAKE_SOURCE_DIR}/packaging/CheckInstall.cmake)
endif()
