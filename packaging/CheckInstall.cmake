# Installs the build into a directory of its own and checks that every file is where the
# packages and the desktop look for it. Run by CTest: cmake -DBUILD=... -DGUI=0|1 -P this.
set(root ${BUILD}/install-check)
file(REMOVE_RECURSE ${root})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${root}/usr RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected
  usr/bin/morvane usr/bin/Morvane usr/bin/morvane-sim
  usr/share/man/man1/morvane.1 usr/share/man/man1/Morvane.1 usr/share/man/man1/morvane-sim.1
  usr/lib/udev/rules.d/60-morvane.rules)
if(GUI)
  list(APPEND expected usr/bin/MorvaneWin usr/share/applications/morvanewin.desktop
       usr/share/icons/hicolor/scalable/apps/morvanewin.svg usr/share/man/man1/MorvaneWin.1)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "missing after the installation: ${file}")
  endif()
endforeach()

if(NOT IS_SYMLINK ${root}/usr/bin/Morvane)
  message(FATAL_ERROR "bin/Morvane is not a link to morvane")
endif()
file(READ_SYMLINK ${root}/usr/bin/Morvane target)
if(NOT target STREQUAL "morvane")
  message(FATAL_ERROR "bin/Morvane leads to ${target}, not morvane")
endif()

# The installed program runs and knows its name.
execute_process(COMMAND ${root}/usr/bin/morvane OUTPUT_VARIABLE usage RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT usage MATCHES "Usage:")
  message(FATAL_ERROR "the installed morvane does not print its usage (exit ${code})")
endif()
file(READ ${root}/usr/share/man/man1/morvane.1 page)
if(page MATCHES "@MORVANE_VERSION@" OR NOT page MATCHES "\\.TH MORVANE 1")
  message(FATAL_ERROR "the man page was not filled in")
endif()
file(REMOVE_RECURSE ${root})
