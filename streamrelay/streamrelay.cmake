# The camera alarm page is fetched with libcurl.
pkg_check_modules(SR_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(streamrelay PRIVATE PkgConfig::SR_CURL)

# camlink, loaded into the same server process, defines classes and engine
# functions of the same names (CVideoSession, CMotionDetector, StreamContext
# ...): the relay's own calls must bind to the relay's own definitions.
target_link_options(streamrelay PRIVATE -Wl,-Bsymbolic)

# The relay's live tests start the test camera through its client library;
# linked once the test binary exists (it is defined after this file runs).
function(_streamrelay_link_test_peers)
  if(TARGET streamrelay_tests)
    target_link_libraries(streamrelay_tests PRIVATE testcam_client)
    target_compile_definitions(streamrelay_tests PRIVATE
      FAKECGI_SCRIPT="${PROJECT_SOURCE_DIR}/tests/peers/fakecgi/fakecgi.py")
  endif()
endfunction()
cmake_language(DEFER CALL _streamrelay_link_test_peers)
