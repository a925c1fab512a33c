# Every outside package the tree builds on, found once, each under one prefix.
# Modules link the imported targets (PkgConfig::FFMPEG, PkgConfig::GST, ...)
# and never look a package up themselves.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(JPEG REQUIRED)
find_package(Qt6 COMPONENTS Core Widgets Test OpenGL OpenGLWidgets Multimedia DBus REQUIRED)
find_package(OpenSSL REQUIRED)
find_library(BCTOOLBOX_LIBRARY bctoolbox REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-rtsp-server-1.0
                  gstreamer-rtsp-1.0)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GSOAPXX REQUIRED IMPORTED_TARGET gsoap++)
pkg_check_modules(RE REQUIRED IMPORTED_TARGET libre)
pkg_check_modules(ORTP REQUIRED IMPORTED_TARGET ortp)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
