# The own-protocol and ONVIF camera pages in a camera sheet against one
# deskhub on a MariaDB of its own that checks credentials at fake ONVIF
# cameras (one of them with a fake CGI camera on the same address) fed by
# the test camera: one server and its fakes for the suite, so one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client AND TARGET onvifcam_client AND TARGET fakecgi_client)
  deskhub_add_test(camera_pages_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../camera_pages_e2e_test.cpp ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
    LIBS clientui serverprotocol testsupport testcam_client onvifcam_client fakecgi_client Qt6::Test
    TIMEOUT 240 LABELS e2e)
  target_include_directories(camera_pages_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                            ${PROJECT_SOURCE_DIR}/client/core/tests)
  target_compile_definitions(camera_pages_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(camera_pages_e2e_tests deskhub)
endif()
