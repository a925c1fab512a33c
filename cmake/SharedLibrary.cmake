# A media library that shares the process with others naming classes alike.
# Its objects are compiled with hidden symbols, so only what the export macro
# of its public header marks leaves the library, and every call made inside
# it binds to its own code. A version script then keeps the library's own
# namespace (and the plain C functions listed) as the only dynamic symbols:
# the standard library's templates it instantiates stay local too.
#
#   deskhub_shared_library(<name> NAMESPACE <ns> DEBUG_PREFIX <text> SOURCES ...
#                          [C_EXPORTS fn ...] [PRIVATE_LIBS lib ...])
#
# makes <name>_objects (the compiled sources; the library's own tests link
# them to reach its internal pieces, include/ and src/ of the folder) and the
# shared library <name> (include/ only). Both stand on cvcommon.
function(deskhub_shared_library name)
  cmake_parse_arguments(L "" "NAMESPACE;DEBUG_PREFIX" "SOURCES;C_EXPORTS;PRIVATE_LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${L_SOURCES})
  set_target_properties(${name}_objects PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                    ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_definitions(${name}_objects PRIVATE CV_DEBUG_PREFIX="${L_DEBUG_PREFIX}")
  target_link_libraries(${name}_objects PUBLIC cvcommon PRIVATE ${L_PRIVATE_LIBS})

  set(ns ${L_NAMESPACE})
  set(script "{\n  global:\n    extern \"C++\" {\n")
  foreach(form "" "typeinfo?for?" "typeinfo?name?for?" "vtable?for?" "VTT?for?" "non-virtual?thunk?to?"
               "virtual?thunk?to?")
    string(APPEND script "      ${form}${ns}::*;\n")
  endforeach()
  string(APPEND script "    };\n")
  foreach(fn ${L_C_EXPORTS})
    string(APPEND script "    ${fn};\n")
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(GENERATE OUTPUT ${map} CONTENT "${script}")

  add_library(${name} SHARED)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC cvcommon PRIVATE ${name}_objects)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
endfunction()
