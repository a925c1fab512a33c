# The camera alarm page is fetched with libcurl.
pkg_check_modules(SR_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(streamrelay PRIVATE PkgConfig::SR_CURL)
