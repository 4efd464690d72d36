# The built-in symbols, drawn from our own SVGs (art/symbols/<id>.svg) by librsvg's converter
# into build/Resources/Symbols/Prepared/<id>.png, 512 pixels on the longer side, beside the
# catalogue that resources/Symbols/catalog.json lays out.
file(GLOB DADUZ_SYMBOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/art/symbols/*.svg)
set(DADUZ_SYMBOL_PICTURES)
foreach(source ${DADUZ_SYMBOL_SOURCES})
  get_filename_component(id ${source} NAME_WE)
  set(out ${DADUZ_RESOURCES_DIR}/Symbols/Prepared/${id}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DADUZ_RESOURCES_DIR}/Symbols/Prepared
    COMMAND ${DADUZ_RSVG_CONVERT} --width=512 --height=512 --keep-aspect-ratio --format=png
            --output=${out} ${source}
    DEPENDS ${source}
    COMMENT "Symbol ${id}.png")
  list(APPEND DADUZ_SYMBOL_PICTURES ${out})
endforeach()
add_custom_target(daduz_symbols DEPENDS ${DADUZ_SYMBOL_PICTURES})
add_dependencies(daduz_resources daduz_symbols)
