# Lays out build/Resources from resources/; later steps add generated files (fonts, digests).
file(GLOB_RECURSE DADUZ_RESOURCE_FILES CONFIGURE_DEPENDS
     RELATIVE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_SOURCE_DIR}/resources/*)
set(DADUZ_RESOURCE_OUTPUTS)
foreach(rel ${DADUZ_RESOURCE_FILES})
  set(out ${DADUZ_RESOURCES_DIR}/${rel})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/resources/${rel} ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/${rel}
    COMMENT "Resource ${rel}")
  list(APPEND DADUZ_RESOURCE_OUTPUTS ${out})
endforeach()
add_custom_target(daduz_resources ALL DEPENDS ${DADUZ_RESOURCE_OUTPUTS})

# Shipped fonts and their digests.
include(${CMAKE_CURRENT_LIST_DIR}/Fonts.cmake)

# The application icon, drawn from its SVG.
include(${CMAKE_CURRENT_LIST_DIR}/AppIcon.cmake)

# The built-in symbols' pictures, drawn from their SVGs.
include(${CMAKE_CURRENT_LIST_DIR}/Symbols.cmake)
