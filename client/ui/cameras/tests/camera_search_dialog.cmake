# The camera search dialog over a frame on the private MariaDB, its timers on
# a clock the test steps and the server's part (its result rows, its 131, its
# check results) written by the test: one database for the suite.
deskhub_add_test(camera_search_dialog_tests ONE_PROCESS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_search_dialog_test.cpp ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
  LIBS clientui testsupport Qt6::Test TIMEOUT 120)
target_include_directories(camera_search_dialog_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                              ${PROJECT_SOURCE_DIR}/client/core/tests)
