# Run by `cmake --install` (see Install.cmake): writes the files that name the final prefix
# and refreshes the desktop's databases. With DESTDIR (a package being staged) the databases
# are left to the package's own scripts, and the commands are printed instead.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# Each run stages in a folder of its own: two installs at once never share a file.
string(RANDOM LENGTH 16 run)
set(DADUZ_STAGE "${DADUZ_STAGE}/${run}")
file(MAKE_DIRECTORY "${DADUZ_STAGE}")

function(daduz_refresh what)
  # ARGN: the command; run only when its program exists, printed under DESTDIR.
  list(GET ARGN 0 program)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    string(REPLACE ";" " " line "${ARGN}")
    message(STATUS "After unpacking, run: ${line}")
    return()
  endif()
  find_program(found ${program})
  if(NOT found)
    string(REPLACE ";" " " line "${ARGN}")
    message(STATUS "${program} is missing: ${what} not refreshed; run later: ${line}")
    return()
  endif()
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(WARNING "${what}: ${err}")
  endif()
endfunction()

if(DADUZ_COMPONENT_PROGRAM)
  set(DADUZ_EXEC "${CMAKE_INSTALL_PREFIX}/${DADUZ_REL_BINDIR}/DaduzDorvane")
  configure_file("${DADUZ_SHARE_TEMPLATES}/daduz-dorvane.desktop.in"
                 "${DADUZ_STAGE}/daduz-dorvane.desktop" @ONLY)
  file(INSTALL "${DADUZ_STAGE}/daduz-dorvane.desktop"
       DESTINATION "${prefix}/${DADUZ_REL_DATADIR}/applications")
  daduz_refresh("desktop entries" update-desktop-database -q "${prefix}/${DADUZ_REL_DATADIR}/applications")
  if(EXISTS "${prefix}/${DADUZ_REL_DATADIR}/icons/hicolor/index.theme")
    daduz_refresh("icon cache" gtk-update-icon-cache -q -t -f "${prefix}/${DADUZ_REL_DATADIR}/icons/hicolor")
  endif()
endif()

if(DADUZ_COMPONENT_PREVIEWS)
  # File managers run the entry with the PATH of the session, which need not hold the prefix.
  file(READ "${DADUZ_THUMBNAILER_ENTRY}" entry)
  string(REPLACE "=daduz-thumbnailer" "=${CMAKE_INSTALL_PREFIX}/${DADUZ_REL_BINDIR}/daduz-thumbnailer"
         entry "${entry}")
  file(WRITE "${DADUZ_STAGE}/daduz-dorvane.thumbnailer" "${entry}")
  file(INSTALL "${DADUZ_STAGE}/daduz-dorvane.thumbnailer"
       DESTINATION "${prefix}/${DADUZ_REL_DATADIR}/thumbnailers")
  daduz_refresh("MIME types" update-mime-database "${prefix}/${DADUZ_REL_DATADIR}/mime")

  # gdk-pixbuf reads one loader cache, the system's: a loader elsewhere is seen only through
  # that cache, and Debian rebuilds it from its own module folder alone. As root the loader
  # also goes there; DADUZ_NO_SYSTEM_LOADER=1 (the install tests) keeps the system untouched.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(system_dir "${DADUZ_PIXBUF_SYSTEM_MODULEDIR}")
  if(uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{DADUZ_NO_SYSTEM_LOADER}" STREQUAL "1"
     AND NOT "${prefix}/${DADUZ_REL_LOADERS}" STREQUAL "${system_dir}")
    file(INSTALL "${prefix}/${DADUZ_REL_LOADERS}/libpixbufloader-daduz.so" DESTINATION "${system_dir}")
    daduz_refresh("picture loaders" "${DADUZ_PIXBUF_QUERY}" --update-cache)
  elseif(uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{DADUZ_NO_SYSTEM_LOADER}" STREQUAL "1")
    daduz_refresh("picture loaders" "${DADUZ_PIXBUF_QUERY}" --update-cache)
  else()
    message(STATUS "Image viewers see label files once root copies "
                   "${prefix}/${DADUZ_REL_LOADERS}/libpixbufloader-daduz.so into ${system_dir} and runs "
                   "${DADUZ_PIXBUF_QUERY} --update-cache; the thumbnailer needs neither.")
  endif()
endif()

file(REMOVE_RECURSE "${DADUZ_STAGE}")
