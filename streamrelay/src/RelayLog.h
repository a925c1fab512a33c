// The relay's log: camera, detector and session lines go to the program's debug
// log file (and the debug print); everything else to the debug print only. URLs
// reach either only through RedactUrl (UrlRedact.h); failures that repeat go
// through a LogRateLimit.
#ifndef STREAMRELAY_RELAY_LOG_H
#define STREAMRELAY_RELAY_LOG_H

#include "LogRateLimit.h"
#include "UrlRedact.h"

namespace streamrelay {

// Debug print only.
void RelayLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Debug log file ("ORV_new.log") and the debug print.
void RelayFileLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

using mediacore::LogRateLimit;

} // namespace streamrelay

#endif
