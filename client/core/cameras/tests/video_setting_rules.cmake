# The video settings' rules as tables, and the record through the server's
# own request decoder.
deskhub_add_test(clientcameras_video_rules_tests
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_setting_rules_test.cpp
                 LIBS clientcore serverprotocol TIMEOUT 60)
