// Linked into the tests that reach a sound server through ALSA's pulse
// plugin. libpulse runs a thread of its own per stream and orders it with
// its own primitives, which ThreadSanitizer cannot see; its reports name
// only that library's code. A race in our code is still reported.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libpulsecommon-16.1.so\n"
           "race:libpulse.so\n";
}
