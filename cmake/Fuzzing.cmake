# deskhub_add_fuzz(NAME SOURCES ... LIBS ... SEEDS DIR [ARGS ...]): a libFuzzer
# target built only in a clang build with DESKHUB_FUZZ=ON, and, in every other
# build, a bounded test NAME_bounded that makes that clang build (in
# fuzz-build of the build folder, shared by the fuzz tests) with
# tests/support/run_fuzz.sh and fuzzes for DESKHUB_PARSER_FUZZ_SECONDS, the
# corpus seeded from SEEDS. ARGS go to the fuzzer.
find_program(DESKHUB_CLANGXX clang++)
set(DESKHUB_PARSER_FUZZ_SECONDS 30 CACHE STRING "How long each bounded parser fuzz test runs")

function(deskhub_add_fuzz name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(DESKHUB_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(DESKHUB_CLANGXX AND NOT DESKHUB_FUZZ)
    add_test(NAME ${name}_bounded
             COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_fuzz.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/fuzz-build
                     ${name} ${DESKHUB_PARSER_FUZZ_SECONDS} ${PROJECT_BINARY_DIR}/fuzz-corpus/${name} ${F_SEEDS}
                     -- ${F_ARGS})
    set_tests_properties(${name}_bounded PROPERTIES TIMEOUT 900 LABELS fuzz)
  endif()
endfunction()
