/*
 * Formats debug text and hands it to descriptor 2 in a single write, bypassing stdio; both entry
 * points do nothing while cv_debug_enabled() is false.
 */
#include "SipDebug.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cv_common.h"

namespace voiplink {

static void WriteWhole(const char *text, size_t length)
{
    // One write() so lines of the loop and of callers stay whole.
    ssize_t n = write(2, text, length);
    (void)n;
}

void SipDebugPrint(const char *format, ...)
{
    if (!cv_debug_enabled())
        return;
    char text[1600];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    char line[1700];
    int n = snprintf(line, sizeof line, "QmSip PRINT %s=================================================\n", text);
    // The longest line, 12 + 1599 + 49 + 1 = 1661 characters, fits; the clamp guards against
    // larger sizes later.
    if (n > 0)
        WriteWhole(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

void SipTrace(const char *text)
{
    if (cv_debug_enabled() && text)
        WriteWhole(text, strlen(text));
}

} // namespace voiplink
