# Included by CMakeLists.txt before the test and tool targets exist; the calls on
# them run deferred, at the end of this directory.
# The engine tests start the RTSP test camera (tests/peers/testcam).
cmake_language(DEFER CALL target_link_libraries camlink_tests PRIVATE testcam_client)
# The hand tool uses the library's snapshot writers from its internal headers.
cmake_language(DEFER CALL target_include_directories camplay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The credentials test runs the hand tool.
cmake_language(DEFER CALL add_dependencies camlink_tests camplay)
