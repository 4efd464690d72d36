# The picture every window carries, drawn by the build from our own SVG (art/app-icon.svg)
# with librsvg's converter into build/Resources/app-icon-128.png.
find_program(DADUZ_RSVG_CONVERT rsvg-convert REQUIRED)
set(DADUZ_APP_ICON_SOURCE ${CMAKE_SOURCE_DIR}/art/app-icon.svg)
set(DADUZ_APP_ICON ${DADUZ_RESOURCES_DIR}/app-icon-128.png)
add_custom_command(OUTPUT ${DADUZ_APP_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DADUZ_RESOURCES_DIR}
  COMMAND ${DADUZ_RSVG_CONVERT} --width=128 --height=128 --format=png
          --output=${DADUZ_APP_ICON} ${DADUZ_APP_ICON_SOURCE}
  DEPENDS ${DADUZ_APP_ICON_SOURCE}
  COMMENT "Application icon app-icon-128.png")
add_custom_target(daduz_app_icon DEPENDS ${DADUZ_APP_ICON})
add_dependencies(daduz_resources daduz_app_icon)
