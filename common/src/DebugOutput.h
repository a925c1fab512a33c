// The debugger output of this port: standard error while ORV_DEBUG is on.
#ifndef DEBUG_OUTPUT_H
#define DEBUG_OUTPUT_H

#include <stddef.h>

// One write() so lines of different threads stay whole.
void DebugOutputWrite(const char *text, size_t length);

#endif
