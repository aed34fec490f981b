# corvane_lazy_library(ID PKGS <pkg-config module>... STUB <library name>... [WITH <id>...] [DROP <library name>...])
# The target corvane_lazy_<ID>: the headers and compile flags of the packages, and in place of
# the shared libraries named in STUB (libNAME.so) a table of jump stubs (tools/lazy-stubs.py) that open each library the
# first time one of its functions is called. A command that never uses the library never loads
# it, nor the libraries it needs: libcurl alone brings 35 to a process start. The packages'
# other libraries are linked as usual, except those of the lazy targets named in WITH, which
# are linked instead, and those named in DROP, which only the stubbed libraries need (they are
# opened with them). Each library is stubbed by one target only. A library that cannot be
# opened makes the call that needed it throw, naming the library (src/platform/lazy_library.cpp).
# Only functions (C, or C++ by their mangled names) are stubbed: code that refers to a
# library's data, such as the vtable an inline constructor of its class sets, fails to link.
# Link it where the package's imported target would be linked (curl, crypto, cairo, tiff, glib,
# gio, secret, fonts, archive, icu, tbb, pictures, lcms2, zlib, deflate, sodium, qrcodegen, sqlite:
# see the top-level CMakeLists.txt); tests/app checks that the
# command host links none of them directly. Sanitizer and fuzz builds link
# the libraries directly.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_library(corvane_lazy_runtime STATIC ${CMAKE_SOURCE_DIR}/src/platform/lazy_library.cpp)
target_link_libraries(corvane_lazy_runtime PUBLIC ${CMAKE_DL_LIBS})

function(corvane_lazy_library id)
  cmake_parse_arguments(ARG "" "" "PKGS;STUB;WITH;DROP" ${ARGN})
  pkg_check_modules(corvane_lazy_pkg_${id} REQUIRED IMPORTED_TARGET ${ARG_PKGS})
  if(CORVANE_SANITIZE OR CORVANE_FUZZ)
    add_library(corvane_lazy_${id} INTERFACE)
    target_link_libraries(corvane_lazy_${id} INTERFACE PkgConfig::corvane_lazy_pkg_${id})
    return()
  endif()
  set(stubs)
  set(direct)
  set(index 0)
  foreach(library IN LISTS corvane_lazy_pkg_${id}_LINK_LIBRARIES)
    get_filename_component(file ${library} NAME)
    string(REGEX REPLACE "^lib(.*)\\.so$" "\\1" name "${file}")
    if(NOT name IN_LIST ARG_STUB)
      set(covered FALSE)
      if(name IN_LIST ARG_DROP)
        set(covered TRUE)
      endif()
      foreach(other IN LISTS ARG_WITH)
        get_property(other_stubs GLOBAL PROPERTY corvane_lazy_${other}_stubs)
        if(name IN_LIST other_stubs)
          set(covered TRUE)
        endif()
      endforeach()
      if(NOT covered)
        list(APPEND direct ${library})
      endif()
      continue()
    endif()
    execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    string(REGEX MATCH "SONAME +([^\n ]+)" _ "${dynamic}")
    set(soname ${CMAKE_MATCH_1})
    if(NOT status EQUAL 0 OR soname STREQUAL "")
      message(FATAL_ERROR "corvane_lazy_library(${id}): no soname in ${library}")
    endif()
    set(out ${CMAKE_BINARY_DIR}/lazy/${id}_${index}.S)
    add_custom_command(OUTPUT ${out}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/lazy-stubs.py
              --library ${library} --soname ${soname} --id ${id}_${index} --out ${out}
      DEPENDS ${CMAKE_SOURCE_DIR}/tools/lazy-stubs.py ${library}
      COMMENT "Jump stubs for ${soname}"
      VERBATIM)
    list(APPEND stubs ${out})
    math(EXPR index "${index} + 1")
  endforeach()
  set_source_files_properties(${stubs} PROPERTIES LANGUAGE ASM)
  add_library(corvane_lazy_${id} STATIC ${stubs})
  list(LENGTH ARG_STUB wanted)
  if(NOT index EQUAL wanted)
    message(FATAL_ERROR "corvane_lazy_library(${id}): found ${index} of the libraries ${ARG_STUB}")
  endif()
  set_property(GLOBAL PROPERTY corvane_lazy_${id}_stubs ${ARG_STUB})
  list(TRANSFORM ARG_WITH PREPEND corvane_lazy_)
  target_link_libraries(corvane_lazy_${id} PUBLIC corvane_lazy_runtime ${ARG_WITH} ${direct})
  target_include_directories(corvane_lazy_${id} SYSTEM PUBLIC ${corvane_lazy_pkg_${id}_INCLUDE_DIRS})
  target_compile_options(corvane_lazy_${id} INTERFACE ${corvane_lazy_pkg_${id}_CFLAGS_OTHER})
endfunction()
