# `cmake --install build [--prefix DIR]` lays the program out for the desktop:
#   LIBDIR/daduz-dorvane/   the program, its tools, the two engine libraries and Resources/ (the
#                           program finds everything beside its own real path)
#   bin/                    links to the program and its tools, and the thumbnailer itself
#   share/applications/     the desktop entry (label files open with the program)
#   share/icons/hicolor/    the program's and the file types' icons
#   share/mime/, share/thumbnailers/, the gdk-pixbuf loader: the file previews (component
#                           "previews", which the preview tests install alone)
# Paths that name the prefix (the desktop entry's Exec, the thumbnailer's) are written at
# install time, so `--prefix` given to `cmake --install` holds for them too.
include(GNUInstallDirs)

set(DADUZ_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/daduz-dorvane)
set(DADUZ_INSTALL_PROGRAMS DaduzDorvane daduz-label daduz-codes daduz-sheets daduz-templates
    daduz-table daduz-integrations)

install(TARGETS ${DADUZ_INSTALL_PROGRAMS} daduz-update-install
        RUNTIME DESTINATION ${DADUZ_INSTALL_APPDIR} COMPONENT program)
install(TARGETS pralozint labelpexton-color
        LIBRARY DESTINATION ${DADUZ_INSTALL_APPDIR} COMPONENT program)
install(DIRECTORY ${DADUZ_RESOURCES_DIR}/ DESTINATION ${DADUZ_INSTALL_APPDIR}/Resources
        COMPONENT program)

# bin/ holds relative links, so the tree can move with its prefix (DESTDIR, packaging).
file(RELATIVE_PATH DADUZ_BIN_TO_APP ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(DADUZ_LINKS_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${DADUZ_LINKS_DIR})
foreach(program ${DADUZ_INSTALL_PROGRAMS})
  file(CREATE_LINK ${DADUZ_BIN_TO_APP}/daduz-dorvane/${program} ${DADUZ_LINKS_DIR}/${program}
       SYMBOLIC)
  install(FILES ${DADUZ_LINKS_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)
endforeach()

# Icons: the scalable picture and the sizes menus and docks ask for.
set(DADUZ_ICON_SIZES 16 24 32 48 64 128 256)
set(DADUZ_ICON_OUTPUTS)
foreach(size ${DADUZ_ICON_SIZES})
  set(out ${CMAKE_BINARY_DIR}/icons/${size}x${size}/daduz-dorvane.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${DADUZ_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${out} ${DADUZ_APP_ICON_SOURCE}
    DEPENDS ${DADUZ_APP_ICON_SOURCE}
    COMMENT "Desktop icon ${size}x${size}")
  list(APPEND DADUZ_ICON_OUTPUTS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT program)
  foreach(type label sheet)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes
            RENAME application-x-daduz-${type}.png COMPONENT program)
  endforeach()
endforeach()
add_custom_target(daduz_desktop_icons ALL DEPENDS ${DADUZ_ICON_OUTPUTS})
install(FILES ${DADUZ_APP_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME daduz-dorvane.svg COMPONENT program)

# The steps that need the final prefix, and the desktop's databases.
install(CODE "
  set(DADUZ_SHARE_TEMPLATES \"${CMAKE_SOURCE_DIR}/cmake/desktop\")
  set(DADUZ_REL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(DADUZ_REL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(DADUZ_STAGE \"${CMAKE_BINARY_DIR}/install-stage\")
  set(DADUZ_COMPONENT_PROGRAM ON)
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktop.cmake\")
" COMPONENT program)
