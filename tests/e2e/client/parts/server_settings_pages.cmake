# The settings pages' deskhub records the test camera into the drive ticked.
if(TARGET server_settings_pages_e2e_tests AND TARGET testcam_client)
  target_link_libraries(server_settings_pages_e2e_tests PRIVATE testcam_client)
endif()
