# corvane_embed_interface(DIST <folder> OUTPUT <file.cpp> FUNCTION <name> [NAMESPACE <ns>] [QUALITY <0..11>])
# Generates a C++ source holding every file of DIST Brotli-compressed, with content types and
# content-security digests, defining `const InterfaceTableData& <ns>::<name>()`.
# The file list is globbed at configure time and re-checked on every build, so files that
# appear or disappear re-run the configuration, which rewrites a stamp holding the list; the
# generator re-runs when the stamp or any of the files changed.
include_guard(GLOBAL)

find_program(CORVANE_NODE_EXECUTABLE node)
if(NOT CORVANE_NODE_EXECUTABLE)
  message(FATAL_ERROR "node is needed to embed the interface; install the nodejs package")
endif()

function(corvane_embed_interface)
  cmake_parse_arguments(ARG "" "DIST;OUTPUT;FUNCTION;NAMESPACE;QUALITY" "" ${ARGN})
  if(NOT ARG_NAMESPACE)
    set(ARG_NAMESPACE folio_harbor::config)
  endif()
  if(NOT ARG_QUALITY)
    set(ARG_QUALITY 11)
  endif()
  if(NOT EXISTS ${ARG_DIST}/index.html)
    message(FATAL_ERROR
      "The interface has not been built: ${ARG_DIST}/index.html is missing.\n"
      "Run `npm run build` in ui/ (tools/build.sh does this) and configure again.")
  endif()
  set(script ${CMAKE_SOURCE_DIR}/tools/embed/embed_interface.mjs)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${ARG_DIST}/*)
  list(SORT files)
  # The stamp changes only when the list does (configure_file copies only on a difference),
  # so a file that was renamed or removed re-runs the generator even if its neighbours are old.
  set(listing "${ARG_OUTPUT}.files")
  string(REPLACE ";" "\n" listing_text "${files}")
  file(WRITE "${listing}.new" "${listing_text}\n")
  configure_file("${listing}.new" "${listing}" COPYONLY)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CORVANE_NODE_EXECUTABLE} ${script}
            --dist ${ARG_DIST} --out ${ARG_OUTPUT}
            --function ${ARG_FUNCTION} --namespace ${ARG_NAMESPACE} --quality ${ARG_QUALITY}
    DEPENDS ${files} ${listing} ${script}
    COMMENT "Embedding the interface from ${ARG_DIST} into ${shown}"
    VERBATIM)
endfunction()
