# Additions to cvcommon and its tests, kept apart from the frame's CMakeLists.

# MySQL connection (CMySqlDatabase) over MariaDB Connector/C.
target_link_libraries(cvcommon PUBLIC PkgConfig::MARIADB)

# ---- Qt side of the shared services (cvcommon_qt) and the tests of the services.
add_library(cvcommon_qt SHARED ${CMAKE_CURRENT_SOURCE_DIR}/qt/CLanguageQt.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/qt/QtErrorBox.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/qt/WindowHelpers.cpp)
target_include_directories(cvcommon_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/qt/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(cvcommon_qt PUBLIC cvcommon Qt6::Widgets)

# A small program the tests start to get fresh processes: a crash, the first
# log lines of a run.
add_executable(cvcommon_test_helper ${CMAKE_CURRENT_SOURCE_DIR}/tests/services/service_helper.cpp)
target_link_libraries(cvcommon_test_helper PRIVATE cvcommon Threads::Threads)

file(GLOB CVCOMMON_SERVICE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/services/*_test.cpp)
deskhub_add_test(common_services_tests SOURCES ${CVCOMMON_SERVICE_TESTS} LIBS cvcommon testsupport)
target_include_directories(common_services_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(common_services_tests PRIVATE
                           CVCOMMON_TEST_HELPER="$<TARGET_FILE:cvcommon_test_helper>")
add_dependencies(common_services_tests cvcommon_test_helper)

file(GLOB CVCOMMON_QT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qt/tests/*_test.cpp)
deskhub_add_test(common_qt_tests SOURCES ${CVCOMMON_QT_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/qt/tests/qt_test_main.cpp
                 LIBS cvcommon_qt testsupport)
target_include_directories(common_qt_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# ---- the datagram codec of the client/server protocol (both programs).
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/protocol)
