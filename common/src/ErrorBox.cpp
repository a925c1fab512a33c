/*
 * Reports the last system error on standard error and through an optional registered display
 * function, then ends the process.
 */
#include "ErrorBox.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

static std::atomic<ErrorBoxShower> g_shower{nullptr};

void SetErrorBoxShower(ErrorBoxShower shower)
{
    g_shower.store(shower);
}

void ShowLastErrorAndExit(const char *functionName)
{
    // Saved first, because the calls below may change errno.
    int error = errno;
    char reason[256];
    const char *text = strerror_r(error, reason, sizeof reason);
    char message[1024];
    snprintf(message, sizeof message, "%s failed with error %d: %s", functionName ? functionName : "", error,
             text);
    // Standard error is also this port's debug output: one line serves both.
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
    if (ErrorBoxShower shower = g_shower.load())
        shower("Error", message);
    // An error of 0 becomes 1, since status 0 would mean success.
    exit(error != 0 ? error : 1);
}
