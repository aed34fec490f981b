# corvane_embed_text(OUTPUT_VAR input symbol): a generated C file that carries `input` as the
# array `symbol`, rebuilt whenever the input changes.
function(corvane_embed_text out_var input symbol)
  set(output ${CMAKE_BINARY_DIR}/generated/embedded/${symbol}.c)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/src/i18n/embed_text.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/src/i18n/embed_text.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
