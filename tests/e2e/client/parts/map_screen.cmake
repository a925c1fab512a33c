# The Map page's icons as an X server shows them, on an Xvfb of the suite's
# own, against two deskhubs each on a MariaDB of its own: one display and one
# pair of servers for the suite, so one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client)
  deskhub_add_test(map_screen_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/map_screen_e2e_test.cpp
    LIBS clientui serverprotocol testsupport testcam_client Qt6::Test
    TIMEOUT 180 LABELS e2e)
  target_include_directories(map_screen_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                          ${PROJECT_SOURCE_DIR}/client/core/tests)
  target_compile_definitions(map_screen_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(map_screen_e2e_tests deskhub)
endif()
