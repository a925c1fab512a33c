# A camera's video settings against one deskhub whose cameras are fake CGI
# and fake ONVIF cameras on one address each, streaming the test camera, on
# an Xvfb of the suite's own (the GL tile): one server, its cameras and one
# display for the suite, so its cases run in one process.
if(TARGET deskhub AND TARGET clientui AND TARGET testcam_client AND TARGET onvifcam_client AND TARGET fakecgi_client)
  deskhub_add_test(camera_video_settings_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../camera_video_settings_e2e_test.cpp
    LIBS clientui serverprotocol testsupport testcam_client onvifcam_client fakecgi_client Qt6::Test
    TIMEOUT 240 LABELS e2e)
  target_include_directories(camera_video_settings_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                                     ${PROJECT_SOURCE_DIR}/client/core/tests
                                                                     ${PROJECT_SOURCE_DIR}/tests/e2e/client)
  target_compile_definitions(camera_video_settings_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(camera_video_settings_e2e_tests deskhub)
endif()
