# The schedule pages' deskhub records the test camera.
if(TARGET schedule_pages_e2e_tests AND TARGET testcam_client)
  target_link_libraries(schedule_pages_e2e_tests PRIVATE testcam_client)
endif()
