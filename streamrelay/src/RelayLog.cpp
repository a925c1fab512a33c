#include "RelayLog.h"

#include <stdio.h>

#include "cv_common.h"

void RelayLog(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    cv_debug_print("%s", line);
}
