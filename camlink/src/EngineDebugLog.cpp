/*
 * Builds one debug line from a source position, a local timestamp in milliseconds and the caller's
 * text, and prints it while cv_debug_enabled() allows. The caller's format is expanded first, then
 * wrapped.
 */
#include "EngineDebugLog.h"

#include <sys/time.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>

#include "cv_common.h"

namespace camlink {

int EngineDebugFormat(char *out, int size, const char *sourceFile, int line, const char *function,
                      const char *message)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    localtime_r(&tv.tv_sec, &tm);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, int(tv.tv_usec / 1000));
    int limit = size < 1024 ? size : 1024;
    int n = snprintf(out, size_t(limit), "%s %d %s %s[debug]=====%s=====\n", sourceFile ? sourceFile : "", line,
                     function ? function : "", stamp, message ? message : "");
    // snprintf returns the length it wanted, so a cut line counts as limit - 1: 1100 wanted at
    // limit 1024 gives 1023.
    return n < 0 ? 0 : (n >= limit ? limit - 1 : n);
}

void EngineDebugLog(const char *sourceFile, int line, const char *function, const char *format, ...)
{
    if (!cv_debug_enabled())
        return;
    char message[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    char text[1024];
    EngineDebugFormat(text, sizeof text, sourceFile, line, function, message);
    // Passed as an argument, because a percent sign in the message would otherwise be read as a
    // format.
    cv_debug_print("%s", text);
}

} // namespace camlink
