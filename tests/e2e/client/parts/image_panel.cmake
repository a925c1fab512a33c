# The image panel against a deskhub whose cameras are on a fake ONVIF camera
# streaming the test camera: one server and one fake camera for the suite, so
# its cases run in one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client AND TARGET onvifcam_client)
  deskhub_add_test(image_panel_e2e_tests ONE_PROCESS
    SOURCES image_panel_e2e_test.cpp ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
    LIBS clientui serverprotocol testsupport testcam_client onvifcam_client Qt6::Test
    TIMEOUT 180 LABELS e2e)
  target_include_directories(image_panel_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                           ${PROJECT_SOURCE_DIR}/client/core/tests)
  target_compile_definitions(image_panel_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(image_panel_e2e_tests deskhub)
endif()
