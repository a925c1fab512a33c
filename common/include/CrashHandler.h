// Crash dumps. At start each program calls InstallExceptionHandlers(); a fatal
// signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) then leaves a text dump in
// the folder "Crash" beside the program (GetProgramDirectory(), created when
// missing) named "%04d%02d%02d-%02d%02d%02d_Unhandled.dmp" by the local time
// (a dump in the same second replaces the earlier one), and the process dies by
// that signal as it would have without the handler.
//
// The dump holds the signal, its code, the fault and instruction addresses, the
// backtrace and a copy of /proc/self/maps.
#ifndef CRASH_HANDLER_H
#define CRASH_HANDLER_H

#include <signal.h>

// Called once from the main thread, before other threads start. The calling
// thread gets an alternate signal stack, and so does every thread started later
// with cv_thread_create; a stack overflow in a thread started otherwise (or
// before) dies without a dump. printTag starts the debug line written
// at a crash: "[Server print]" in the server, "[client print]" in the client.
// Also installs a new-handler that logs and throws std::bad_alloc, so a failed
// allocation never retries without end. Everything the signal handler needs is
// worked out here: the handler itself allocates nothing. The local time of the
// dump name uses the UTC offset in force at installation.
void InstallExceptionHandlers(const char *printTag = "[Server print]");

// The signal handler itself; runs on the crashing thread.
void UnhandledCrashHandler(int sig, siginfo_t *info, void *context);

#endif
