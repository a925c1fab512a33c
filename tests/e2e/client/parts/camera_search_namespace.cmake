# The camera search through a server over real multicast, as root: deskhub,
# its MariaDB and the client in one network namespace, the WS-Discovery
# responder and fake ONVIF cameras in the other; one pair of namespaces, one
# deskhub and its peers for the suite, so its cases run in one process.
if(TARGET deskhub AND TARGET clientui AND TARGET wsdresponder_client AND TARGET onvifcam_client)
  deskhub_add_test(camera_search_namespace_e2e_tests ONE_PROCESS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../camera_search_namespace_e2e_test.cpp
            ${PROJECT_SOURCE_DIR}/client/ui/tests/ui_test_main.cpp
    LIBS clientui serverprotocol testsupport wsdresponder_client onvifcam_client Qt6::Test
    TIMEOUT 180 LABELS e2e)
  target_include_directories(camera_search_namespace_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/client/ui/tests
                                                                       ${PROJECT_SOURCE_DIR}/client/core/tests)
  target_compile_definitions(camera_search_namespace_e2e_tests PRIVATE DESKHUB_EXE="$<TARGET_FILE:deskhub>")
  add_dependencies(camera_search_namespace_e2e_tests deskhub wsdresponder)
endif()
