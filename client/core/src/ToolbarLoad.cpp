/*
 * Turns the kernel's processor and memory statistics into percentages for the toolbar's bars.
 * Processor load exists only as the difference between two samples, so CCpuUsage keeps the last
 * one, while memory load comes from a single read. Parsing is separate from file access, so the
 * parsers work on any text.
 */
#include "ToolbarLoad.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

namespace clientcore {

namespace {

std::string ReadAll(const std::string &path)
{
    // A file that cannot be opened gives an empty text, which the parsers then reject.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kB value of a "Name:" line, -1 when absent.
long long MemValue(const std::string &text, const char *name)
{
    size_t at = 0;
    std::string key = std::string(name) + ":";
    while ((at = text.find(key, at)) != std::string::npos) {
        // Only a match at the start of a line counts, as a name can be the tail of another:
        // "Cached:" also occurs in "SwapCached:".
        if (at == 0 || text[at - 1] == '\n') {
            long long v = -1;
            if (sscanf(text.c_str() + at + key.size(), "%lld", &v) == 1)
                return v;
            return -1;
        }
        at += key.size();
    }
    return -1;
}

} // namespace

bool ParseProcStat(const std::string &text, CpuTimes *times)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The blank after "cpu" selects the sum line and skips the per-processor lines such as
        // "cpu0".
        if (line.compare(0, 4, "cpu ") == 0) {
            unsigned long long v[10] = {0};
            int n = sscanf(line.c_str() + 4, "%llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1],
                           &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
            if (n < 4)
                return false;
            CpuTimes t;
            // guest and guest_nice are already counted in user and nice.
            for (int i = 0; i < n && i < 8; i++)
                t.total += v[i];
            // Waiting for I/O, the fifth value, counts as idle time when the line has it.
            t.idle = v[3] + (n > 4 ? v[4] : 0);
            *times = t;
            return true;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

int CpuLoadPercent(const CpuTimes &before, const CpuTimes &after)
{
    // The counters are unsigned, so this test must precede the subtractions, and it also rules out
    // a division by zero.
    if (after.total <= before.total || after.idle < before.idle)
        return 0;
    uint64_t total = after.total - before.total;
    uint64_t idle = after.idle - before.idle;
    if (idle > total)
        return 0;
    // A total up by 400 with idle up by 300 gives 25.
    return (int)((total - idle) * 100 / total);
}

int ParseMemInfoLoad(const std::string &text)
{
    long long total = MemValue(text, "MemTotal");
    long long available = MemValue(text, "MemAvailable");
    if (total <= 0 || available < 0 || available > total)
        return -1;
    // 16000 kB in total with 4000 available gives 75.
    return (int)((total - available) * 100 / total);
}

int CpuBarValue(int load)
{
    if (load <= 0)
        return 1;
    return load > 100 ? 100 : load;
}

int MemoryBarValue(int load)
{
    return load < 1 || load > 100 ? 100 : load;
}

bool ToolbarIsWide(int width)
{
    return width >= TOOLBAR_WIDE_MIN_WIDTH;
}

CCpuUsage::CCpuUsage(const std::string &path) : m_Path(path)
{
    // Takes the baseline, so the first GetCpuUsage covers the time since construction.
    ParseProcStat(ReadAll(m_Path), &m_Last);
}

int CCpuUsage::GetCpuUsage()
{
    CpuTimes now;
    // On a failed read m_Last stays, and the next good read covers the longer span.
    if (!ParseProcStat(ReadAll(m_Path), &now))
        return 0;
    int load = CpuLoadPercent(m_Last, now);
    m_Last = now;
    return load;
}

int GetMemoryLoad(const std::string &path)
{
    return ParseMemInfoLoad(ReadAll(path));
}

} // namespace clientcore
