# SPDX-License-Identifier: MIT
# Installation: the player and the exporter in bin/, the desktop entry with the icons
# (it starts the player in ~/.config/zarvin/, created when missing, where the player
# keeps its settings file ZARVIN.CFG), the software centres' metainfo, the FLIC MIME
# type, the thumbnailer entry, the manual pages, the licence and the demo movie.
#   cmake --install build --prefix ~/.local [--strip]
include(GNUInstallDirs)

if(ZARVIN_GUI)
  install(TARGETS zarvin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS zarvin-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(_zarvin_share ${PROJECT_SOURCE_DIR}/share)
install(FILES ${_zarvin_share}/zarvin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_zarvin_share}/zarvin-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zarvin.xml)
install(FILES ${_zarvin_share}/zarvin.1 ${_zarvin_share}/zarvin-export.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# File managers run it to draw the pictures of FLIC files (zarvin-export --thumbnail).
install(FILES ${_zarvin_share}/thumbnailers/zarvin.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)

# The icons are drawn at build time by tools/resources (with the player only), one
# picture per size.
if(ZARVIN_GUI)
  foreach(size ${ZARVIN_ICON_SIZES})
    install(FILES ${ZARVIN_RESOURCES_DIR}/hicolor/${size}x${size}/apps/zarvin.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# The AppStream metainfo, with the project's version as its release. The project has
# no address of its own yet: a packager sets the component id and the screenshot's
# address (the picture is docs/screenshot.png) to where the project is published.
set(ZARVIN_APPSTREAM_ID "io.github.zarvin.Zarvin" CACHE STRING "AppStream component id")
set(ZARVIN_SCREENSHOT_URL
    "https://raw.githubusercontent.com/zarvin/zarvin/main/docs/screenshot.png"
    CACHE STRING "Web address of docs/screenshot.png, for the AppStream metainfo")
set(ZARVIN_RELEASE_DATE "2026-12-16")  # of the version in project(); moves with it
configure_file(${_zarvin_share}/metainfo/io.github.zarvin.Zarvin.metainfo.xml
               ${CMAKE_BINARY_DIR}/share/${ZARVIN_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/${ZARVIN_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${ZARVIN_DEMO_MOVIE} DESTINATION ${CMAKE_INSTALL_DATADIR}/zarvin)

# Refresh the desktop's caches for a real installation (not for a staged one under
# DESTDIR); missing tools or a failure leave the installed files as they are.
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    set(_data "${CMAKE_INSTALL_PREFIX}/share")
    find_program(_update_mime update-mime-database)
    find_program(_update_desktop update-desktop-database)
    if(_update_mime)
      execute_process(COMMAND ${_update_mime} "${_data}/mime" RESULT_VARIABLE _r OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_update_desktop)
      execute_process(COMMAND ${_update_desktop} "${_data}/applications" RESULT_VARIABLE _r OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])

# The installed desktop entry and manual pages are checked as part of the tests.
if(ZARVIN_TESTS)
  find_program(ZARVIN_DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(ZARVIN_DESKTOP_FILE_VALIDATE)
    add_test(NAME share.desktop_entry_valid
             COMMAND ${ZARVIN_DESKTOP_FILE_VALIDATE} ${_zarvin_share}/zarvin.desktop)
    set_tests_properties(share.desktop_entry_valid PROPERTIES LABELS share)
  endif()
  find_program(ZARVIN_MAN man)
  if(ZARVIN_MAN)
    foreach(page zarvin.1 zarvin-export.1)
      # man reports formatting problems as warnings and still succeeds: any output on
      # standard error fails the test.
      add_test(NAME share.man_page_clean.${page}
               COMMAND sh -c "out=$(MANWIDTH=80 '${ZARVIN_MAN}' --warnings -E UTF-8 -l \"$1\" 2>&1 >/dev/null); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
                       sh ${_zarvin_share}/${page})
      set_tests_properties(share.man_page_clean.${page} PROPERTIES LABELS share)
    endforeach()
  endif()
endif()
