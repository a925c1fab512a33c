# A server's camera list against one deskhub on the test's MariaDB, with the
# test camera and the fake ONVIF camera: the server is the suite's, so its
# cases run in one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client AND TARGET onvifcam_client)
  deskhub_add_test(camera_list_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../camera_list_e2e_test.cpp ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
    LIBS clientui serverprotocol testsupport testcam_client onvifcam_client Qt6::Test
    TIMEOUT 180 LABELS e2e)
  target_include_directories(camera_list_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                          ${PROJECT_SOURCE_DIR}/client/core/tests
                                                          ${PROJECT_SOURCE_DIR}/tests/e2e/client)
  target_compile_definitions(camera_list_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(camera_list_e2e_tests deskhub)
endif()
