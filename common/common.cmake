# Additions to cvcommon and its tests, kept apart from the frame's CMakeLists.

# MySQL connection (CMySqlDatabase) over MariaDB Connector/C.
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
target_link_libraries(cvcommon PUBLIC PkgConfig::MARIADB)

# The connection test runs against the private MariaDB of testsupport; the test
# target is made after this file is read, hence the deferred call.
function(cvcommon_tests_link_support)
  if(TARGET common_tests)
    target_link_libraries(common_tests PRIVATE testsupport)
  endif()
endfunction()
cmake_language(DEFER CALL cvcommon_tests_link_support)
