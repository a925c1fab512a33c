// The debug log file "ORV_new.log" in the program's folder (GetProgramDirectory()).
// Every line also goes to the debug output.
//
// The first line written by this process, from whichever caller, first moves the
// previous run's "ORV_new.log" to "ORV_old.log"; that happens once per process,
// so all callers of a process share one rotation. Past the size limit the file
// moves to "ORV_new.log.1" (one kept) and a new one starts, so the previous
// run's log stays.
#ifndef DEBUG_LOG_H
#define DEBUG_LOG_H

#include <stdint.h>

// Appends "<time>[debug]=====<message>=====\n", time as
// "%d-%02d-%02d %02d:%02d:%02d:%03d" (local). The message is cut to 1023
// characters and the whole line to 1023, the last of which is always the line
// break. 0, or -1 when the log path could not be settled. Callable from any
// thread; a line is one write() in append mode and never mixes with another.
int WriteDebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Size limit of ORV_new.log in bytes (default 64 MiB, or the environment
// variable ORV_LOG_MAX_BYTES read at the first line). 0 restores the default.
void SetDebugLogMaxSize(uint64_t bytes);

#endif
