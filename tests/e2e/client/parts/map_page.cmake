# The Map page against two deskhubs, each on a MariaDB of its own, fed by the
# test camera: the servers are the suite's, so its cases run in one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client)
  deskhub_add_test(map_page_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/map_page_e2e_test.cpp ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
    LIBS clientui serverprotocol testsupport testcam_client Qt6::Test
    TIMEOUT 180 LABELS e2e)
  target_include_directories(map_page_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                        ${PROJECT_SOURCE_DIR}/client/core/tests)
  target_compile_definitions(map_page_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(map_page_e2e_tests deskhub)
endif()
