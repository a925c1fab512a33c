/*
 * Writes text to standard error while debugging is on, ignoring failed writes.
 */
#include "DebugOutput.h"

#include "cv_common.h"

#include <unistd.h>

void DebugOutputWrite(const char *text, size_t length)
{
    if (!cv_debug_enabled() || !text || length == 0)
        return;
    ssize_t n = write(STDERR_FILENO, text, length);
    (void)n;
}
