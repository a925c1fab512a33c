// The library's debug line: "<file> <line> <function> <time>[debug]=====<message>=====",
// written to the debug output only (standard error while ORV_DEBUG is set).
#pragma once

#include "CamlinkExport.h"

namespace camlink {

CAMLINK_API void EngineDebugLog(const char *sourceFile, int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// Formats the line into out (at most 1023 characters); for tests and for callers
// that keep their own copy. Returns the length written.
CAMLINK_API int EngineDebugFormat(char *out, int size, const char *sourceFile, int line, const char *function,
                                  const char *message);

#define CAMLINK_LOG(...) camlink::EngineDebugLog(__FILE__, __LINE__, __func__, __VA_ARGS__)

} // namespace camlink
