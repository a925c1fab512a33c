// The relay's log: the program's debug log file and the debug print.
#ifndef STREAMRELAY_RELAY_LOG_H
#define STREAMRELAY_RELAY_LOG_H

#include <stdarg.h>

// Writes one line to the debug log file and to the debug print.
void RelayLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
