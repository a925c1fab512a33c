#include "StorageDecisions.h"

#include <stdio.h>
#include <string.h>

#include "DayFolders.h"

namespace camera {

namespace {

std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool IsPlainPart(const std::string &p)
{
    if (p.empty() || p == "." || p == "..")
        return false;
    for (unsigned char c : p)
        if (c == '/' || c == '\\' || c < 0x20)
            return false;
    return true;
}

bool IsDriveText(const std::string &d)
{
    return d.size() == 2 && ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z')) && d[1] == ':';
}

bool SameUnit(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::vector<std::string> SplitSaveDirs(const std::string &setting)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= setting.size()) {
        size_t end = setting.find(';', start);
        if (end == std::string::npos)
            end = setting.size();
        std::string unit = Trim(setting.substr(start, end - start));
        // "E:\" and "E:" name the same unit.
        while (unit.size() > 2 && (unit.back() == '\\' || unit.back() == '/'))
            unit.pop_back();
        if (!unit.empty())
            out.push_back(unit);
        start = end + 1;
    }
    return out;
}

std::string ChooseSaveDir(const std::vector<std::string> &units, double minFreeMB, const FreeSpaceFn &freeMB)
{
    if (units.empty())
        return "";
    for (const std::string &u : units)
        if (freeMB(u) > minFreeMB)
            return u;
    return units.front();
}

DiskDecision DecideDiskCheck(const std::string &current, const std::vector<std::string> &units,
                             double minFreeMB, int autoDelete, const FreeSpaceFn &freeMB)
{
    DiskDecision d;
    double here = current.empty() ? -1.0 : freeMB(current);
    if (here >= 0 && here - minFreeMB >= 0) {
        d.action = DiskAction::Keep;
        return d;
    }
    for (const std::string &u : units) {
        double f = freeMB(u);
        if (f >= 0 && f - minFreeMB > kSwitchMarginMB) {
            d.action = DiskAction::Switch;
            d.unit = u;
            return d;
        }
    }
    if (autoDelete == 0) {
        // No unit takes over: the unit being written decides, whatever room
        // the others have. A failed measurement counts as no room.
        d.action = here < kStopRecordingMB ? DiskAction::StopAll : DiskAction::Nothing;
        return d;
    }
    d.action = DiskAction::AutoDelete;
    return d;
}

RowAction DecideRow(const FileState &s)
{
    if (!s.unitReachable)
        return RowAction::Keep;
    return s.fileExists ? RowAction::DeleteFileRow : RowAction::DeleteRow;
}

bool IsDeletableStoredPath(const std::string &path, const std::vector<std::string> &units, StoredPath *parts)
{
    StoredPath p;
    if (!SplitStoredPath(path, &p))
        return false;
    if (!IsDriveText(p.drive))
        return false;
    bool known = false;
    for (const std::string &u : units)
        known = known || SameUnit(u, p.drive);
    if (!known)
        return false;
    if (!IsPlainPart(p.program) || !IsPlainPart(p.cameraFolder) || !IsPlainPart(p.recordFolder) ||
        !IsPlainPart(p.dayFolder) || !IsPlainPart(p.fileName))
        return false;
    if (p.program != "ORV Server" || (p.recordFolder != "QM_Record" && p.recordFolder != "IMAGE"))
        return false;
    int y, m, d;
    if (!IsDayFolderName(p.dayFolder, &y, &m, &d))
        return false;
    if (parts)
        *parts = p;
    return true;
}

bool IsRemovableDayFolder(const StoredPath &p, const struct tm &today)
{
    int y, m, d;
    if (!ParseDayFolder(p.dayFolder, &y, &m, &d))
        return false;
    return !(y == today.tm_year + 1900 && m == today.tm_mon + 1 && d == today.tm_mday);
}

std::string LocalTimeText(time_t t)
{
    struct tm lt;
    localtime_r(&t, &lt);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
             lt.tm_hour, lt.tm_min, lt.tm_sec);
    return text;
}

std::string TimedDeletionBound(time_t now, int keepDays)
{
    return LocalTimeText(now - (time_t)keepDays * 86400);
}

}  // namespace camera
