# The camera pages' rules (tables, one process per case) and the credential
# check's steps on the private MariaDB (one database for the suite).
deskhub_add_test(camera_page_rules_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_page_rules_test.cpp
                 LIBS clientcore TIMEOUT 60)
deskhub_add_test(credential_check_db_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/credential_check_db_test.cpp
                 LIBS clientcore testsupport TIMEOUT 120 ONE_PROCESS)
target_include_directories(credential_check_db_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/core/tests)
