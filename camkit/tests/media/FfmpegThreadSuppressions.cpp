// Linked into the media tests. FFmpeg's frame and slice threads hand buffers
// over with atomics of their own, which ThreadSanitizer cannot see in an
// uninstrumented libavcodec, so every buffer its threads made and ours free
// reads as a race. Only FFmpeg's libraries are named: a race in our code with
// no FFmpeg frame is still reported.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n";
}
