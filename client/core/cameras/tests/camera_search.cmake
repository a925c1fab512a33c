# The camera search's rules as tables (the run's progress, the add's poll
# budgets, the camera row of an accepted check), and its statements against
# the private MariaDB in one process.
deskhub_add_test(camera_search_rules_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_search_rules_test.cpp
                 LIBS clientcore TIMEOUT 60)
deskhub_add_test(camera_search_db_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_search_db_test.cpp
                 LIBS clientcore testsupport TIMEOUT 120 ONE_PROCESS)
target_include_directories(camera_search_db_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/core/tests)
