# A media library that shares the process with others naming classes alike.
# Its objects are compiled with hidden symbols, so only what the export macro
# of its public header marks leaves the library, and every call made inside
# it binds to its own code. A version script then keeps the library's own
# namespace (and the plain C functions listed) as the only dynamic symbols:
# the standard library's templates it instantiates stay local too.
#
#   deskhub_shared_library(<name> NAMESPACE <ns> SOURCES ... [C_EXPORTS fn ...])
#
# makes <name>_objects (the compiled sources; the library's own tests link
# them to reach its internal pieces) and the shared library <name>.
function(deskhub_shared_library name)
  cmake_parse_arguments(L "" "NAMESPACE" "SOURCES;C_EXPORTS" ${ARGN})
  add_library(${name}_objects OBJECT ${L_SOURCES})
  set_target_properties(${name}_objects PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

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
  target_link_libraries(${name} PRIVATE ${name}_objects)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
endfunction()
