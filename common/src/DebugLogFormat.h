// The line format of the debug log, apart from the file work so a table can test it.
#ifndef DEBUG_LOG_FORMAT_H
#define DEBUG_LOG_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <time.h>

enum { kDebugLogLineSize = 1024 };

// Builds the line into out (kDebugLogLineSize bytes) and returns its length.
size_t FormatDebugLogLine(char *out, const struct tm &local, int millis, const char *format, va_list ap);

#endif
