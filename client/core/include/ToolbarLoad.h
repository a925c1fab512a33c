// The machine's load as the live toolbar shows it: CPU from /proc/stat,
// memory from /proc/meminfo, each clamped as the bars take it, and the width
// from which the toolbar has room for its storage warning.
#ifndef CLIENTCORE_TOOLBARLOAD_H
#define CLIENTCORE_TOOLBARLOAD_H

#include <stdint.h>

#include <string>

namespace clientcore {

#define TOOLBAR_WIDE_MIN_WIDTH 1100

struct CpuTimes {
    uint64_t total = 0;
    uint64_t idle = 0;   // idle and waiting for I/O
};

// The summary "cpu" line of /proc/stat; false when the text has none.
bool ParseProcStat(const std::string &text, CpuTimes *times);
// The busy share between two readings in percent (0 to 100); 0 when no time passed.
int CpuLoadPercent(const CpuTimes &before, const CpuTimes &after);
// The memory in use in percent from /proc/meminfo (MemTotal less
// MemAvailable); -1 when the text lacks them.
int ParseMemInfoLoad(const std::string &text);

// What the bars show: a CPU load of 0 shows 1, above 100 shows 100; a memory
// load below 1 or above 100 shows 100.
int CpuBarValue(int load);
int MemoryBarValue(int load);
// The warning text has room from 1100 pixels on.
bool ToolbarIsWide(int width);

// Reads /proc/stat at each call and gives the load since the call before.
class CCpuUsage {
public:
    explicit CCpuUsage(const std::string &path = "/proc/stat");
    int GetCpuUsage();

private:
    std::string m_Path;
    CpuTimes m_Last;
};

// The memory load now, from /proc/meminfo (or the file given).
int GetMemoryLoad(const std::string &path = "/proc/meminfo");

} // namespace clientcore

#endif
