# Data built into the app: the fonts manifest, generated from the installed
# font packages (tools/fonts_manifest), and the app icon. Each becomes a
# source of brelto_services through tools/embed_file; a generator runs again
# only when its inputs change.

set(BRELTO_FONT_PACKAGES ${CMAKE_SOURCE_DIR}/tools/fonts_manifest/node_modules CACHE PATH
    "The node_modules folder that holds the font packages of the fonts manifest")
set(BRELTO_FONTS_MANIFEST ${CMAKE_BINARY_DIR}/fonts-manifest.json)
set(BRELTO_EMBEDDED_DIR ${CMAKE_BINARY_DIR}/embedded)
file(MAKE_DIRECTORY ${BRELTO_EMBEDDED_DIR})

if(NOT EXISTS ${BRELTO_FONT_PACKAGES}/@fontsource/noto-sans-sc/package.json)
  message(FATAL_ERROR "The font packages are missing from ${BRELTO_FONT_PACKAGES}: run scripts/install-deps.sh")
endif()

add_custom_command(
  OUTPUT ${BRELTO_FONTS_MANIFEST}
  COMMAND $<TARGET_FILE:fonts_manifest> ${BRELTO_FONT_PACKAGES} ${BRELTO_FONTS_MANIFEST}
  DEPENDS fonts_manifest ${CMAKE_SOURCE_DIR}/tools/fonts_manifest/package-lock.json
  COMMENT "Generating fonts-manifest.json"
  VERBATIM)

function(brelto_embed input output namespace name)
  add_custom_command(
    OUTPUT ${output}
    COMMAND $<TARGET_FILE:embed_file> ${input} ${output} ${namespace} ${name}
    DEPENDS embed_file ${input}
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(brelto_services PRIVATE ${output})
endfunction()

brelto_embed(${BRELTO_FONTS_MANIFEST} ${BRELTO_EMBEDDED_DIR}/fonts_manifest_data.cpp brelto::fonts
             embedded_fonts_manifest)
brelto_embed(${CMAKE_SOURCE_DIR}/src/app_icon/app-icon.png ${BRELTO_EMBEDDED_DIR}/app_icon_data.cpp brelto::app_icon
             embedded_app_icon_png)
