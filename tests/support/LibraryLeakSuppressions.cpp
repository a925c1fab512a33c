// Linked into every test binary. GLib, GStreamer, fontconfig and libdbus (which
// Qt's X11 platform opens) keep one-time allocations to the end of the process;
// LeakSanitizer would call them leaks.
// Only those system libraries are named: a leak of ours is still reported.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstbase-1.0.so\n"
           "leak:libgstrtspserver-1.0.so\n"
           "leak:/usr/lib/x86_64-linux-gnu/gstreamer-1.0/\n"
           "leak:libfontconfig\n"
           "leak:libdbus-1.so\n";
}
