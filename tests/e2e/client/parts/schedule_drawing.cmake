# The schedule editor's day rows and ruler as an X server shows them, on an
# Xvfb of the suite's own: one display for the suite, so one process.
if(TARGET clientui)
  deskhub_add_test(schedule_drawing_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../schedule_drawing_e2e_test.cpp
    LIBS clientui testsupport Qt6::Test
    TIMEOUT 120 LABELS e2e)
  target_include_directories(schedule_drawing_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests)
endif()
