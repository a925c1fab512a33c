# The camera list's and the RTSP page's rules (tables, one process per case)
# and their statements on the private MariaDB (one process, one database).
deskhub_add_test(clientcameras_rules_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_rules_test.cpp
                 LIBS clientcore TIMEOUT 60)
deskhub_add_test(clientcameras_db_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_store_db_test.cpp
                 LIBS clientcore testsupport TIMEOUT 120 ONE_PROCESS)
target_include_directories(clientcameras_db_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/core/tests)
