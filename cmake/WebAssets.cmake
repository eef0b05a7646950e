# Compiles the browser front's files into the target, so the app needs no
# Node.js at run time: the page script and style, the app's icon, morphdom, and the icons that
# web/symbols.txt maps the system's symbol names to.
function(tandri_web_assets target)
  set(root ${PROJECT_SOURCE_DIR})
  if(NOT EXISTS ${root}/node_modules/morphdom/dist/morphdom-umd.min.js)
    message(FATAL_ERROR "node_modules is missing: run `npm ci` in ${root} (scripts/build does)")
  endif()
  set(entries "app.js=web/app.js" "app.css=web/app.css" "symbols.txt=web/symbols.txt"
              "icon.svg=web/icon.svg"
              "morphdom.js=node_modules/morphdom/dist/morphdom-umd.min.js")
  # The icon list is read here, so a changed symbols.txt must configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/web/symbols.txt)
  file(STRINGS ${root}/web/symbols.txt lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ +" "" icon "${line}")
    list(APPEND entries "icons/${icon}.svg=node_modules/lucide-static/icons/${icon}.svg")
  endforeach()
  list(REMOVE_DUPLICATES entries)
  set(inputs "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[^=]+=" "" path "${entry}")
    if(NOT EXISTS ${root}/${path})
      message(FATAL_ERROR "web asset ${path} is missing")
    endif()
    list(APPEND inputs ${root}/${path})
  endforeach()
  set(output ${CMAKE_BINARY_DIR}/generated/WebAssetFiles.cpp)
  string(REPLACE ";" "\\;" escaped "${entries}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DROOT=${root} "-DFILES=${escaped}" -P ${root}/cmake/EmbedFiles.cmake
    DEPENDS ${inputs} ${root}/cmake/EmbedFiles.cmake ${root}/web/symbols.txt
    COMMENT "Embedding the browser front")
  target_sources(${target} PRIVATE ${output})
endfunction()
