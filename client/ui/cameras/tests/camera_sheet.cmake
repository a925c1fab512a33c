# The camera sheet with the test's own small pages (offscreen, no database).
deskhub_add_test(clientui_camera_sheet_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_sheet_test.cpp
                 ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
                 LIBS clientui testsupport Qt6::Test TIMEOUT 60 ONE_PROCESS)
