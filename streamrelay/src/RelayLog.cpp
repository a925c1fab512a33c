/*
 * Formats each printf-style line into a 1024-byte stack buffer, cutting longer text at 1023
 * characters, and passes it on behind a fixed "%s" so that a percent sign in the finished line is
 * not read as a format again.
 */
#include "RelayLog.h"

#include <stdarg.h>
#include <stdio.h>

#include "DebugLog.h"
#include "cv_common.h"

namespace streamrelay {

void RelayLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    cv_debug_print("%s", line);
}

void RelayFileLog(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    WriteDebugLog("%s", line);   // it also sends the line to the debug print
}

} // namespace streamrelay
