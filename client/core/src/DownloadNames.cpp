/*
 * Builds the names a recording download needs: the local folder, a batch folder per camera, the
 * remote folder and file with their FTP URL, and the plan for cutting a record file. PlanCut works
 * on a copy of the database row and changes its times, name and duration together, so that they
 * describe the same piece. Refused input comes back as an empty string or false.
 */
#include "DownloadNames.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "DriveMap.h"
#include "PlaybackTime.h"
#include "RecordNames.h"
#include "UrlEncode.h"

namespace clientcore {

namespace {

bool HasControl(const std::string &text)
{
    // As unsigned char, UTF-8 bytes from 0x80 up stay out of the test; as signed values they would
    // be negative and count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A '/' path with a ".." component.
bool HasDotDot(const std::string &path)
{
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        // Compares whole components, so "/a/.." is caught and "/a..b" is not.
        if (path.compare(from, to - from, "..") == 0)
            return true;
        from = to + 1;
    }
    return false;
}

bool Seconds(const std::string &text, int64_t *out)
{
    PlaybackDateTime t;
    if (!ParseTimeText(text.c_str(), &t))
        return false;
    *out = TimeToSeconds(t);
    return true;
}

// Expects a text that Seconds has accepted; PlanCut checks start before it comes here.
void SetName(RecordName *n, const std::string &text)
{
    PlaybackDateTime t;
    ParseTimeText(text.c_str(), &t);
    n->year = t.year;
    n->month = t.month;
    n->day = t.day;
    n->hour = t.hour;
    n->minute = t.minute;
    n->second = t.second;
}

void Copy(char *field, size_t size, const std::string &text)
{
    snprintf(field, size, "%s", text.c_str());
}

} // namespace

// Accepts a drive path or an absolute path without ".."; a relative path or one with control
// characters gives an empty string. The result ends in one slash: "/data//" becomes "/data/", and
// "/" stays.
std::string DownloadFolderOf(const std::string &setting)
{
    if (setting.empty() || HasControl(setting))
        return std::string();
    std::string folder;
    if (setting.size() >= 2 && setting[1] == ':')
        folder = DriveToLocalPath(setting);
    else if (setting[0] == '/' && !HasDotDot(setting))
        folder = setting;
    if (folder.empty())
        return std::string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder == "/" ? folder : folder + "/";
}

std::string BatchFolderName(const std::string &camera, uint32_t stamp)
{
    time_t t = (time_t)stamp;
    struct tm lt;
    localtime_r(&t, &lt);
    char tail[32];
    snprintf(tail, sizeof tail, "_%04d%02d%02d%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
             lt.tm_hour, lt.tm_min, lt.tm_sec);
    return SanitizeNameComponent(camera) + tail;
}

bool IsBatchFolderOf(const std::string &folderName, const std::string &camera)
{
    std::string head = SanitizeNameComponent(camera) + "_";
    // The length must match exactly: the head "Gate_" of 5 characters accepts names of 19, so
    // "Gate_1_" with its 14 digits, 21 long, is another camera's.
    if (folderName.size() != head.size() + 14 || folderName.compare(0, head.size(), head) != 0)
        return false;
    for (size_t i = head.size(); i < folderName.size(); i++)
        if (folderName[i] < '0' || folderName[i] > '9')
            return false;
    return true;
}

// D:\rec\a.mp4 gives the folder .\TestD and the file .\\rec\a.mp4, since the part from index 2
// brings its own backslash. A refusal leaves both outputs alone.
bool RemoteRecordNames(const std::string &serverPath, std::string *folder, std::string *file)
{
    if (serverPath.size() < 4 || serverPath[1] != ':' || serverPath[2] != '\\' || HasControl(serverPath))
        return false;
    char letter = serverPath[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return false;
    *folder = std::string(".\\Test") + letter;
    *file = ".\\" + serverPath.substr(2);
    return true;
}

std::string FtpUrl(const std::string &host, int port, const std::string &folder, const std::string &file)
{
    // An IPv6 literal needs its brackets; a name or dotted address is used as it is.
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "ftp://" + h + ":" + std::to_string(port) + "/" + PercentEncode(folder) + "/" + PercentEncode(file);
}

// *readable stays true for an unknown cutKind and turns false for input that cannot be read or
// leaves nothing to keep; *plan is written on success alone.
bool PlanCut(const RecordFileDBInfo &row, int cutKind, const std::string &start, const std::string &stop,
             CutPlan *plan, bool *readable)
{
    *readable = true;
    if (cutKind != -1 && cutKind != 1 && cutKind != 2)
        return false;
    *readable = false;
    RecordName name;
    int64_t fileStart = 0, spanStart = 0, spanStop = 0;
    if (!ParseRecordNameSuffix(row.MFileName, &name) || !Seconds(row.MStartDate, &fileStart))
        return false;
    if (cutKind != 1 && !Seconds(start, &spanStart))
        return false;
    if (cutKind != -1 && !Seconds(stop, &spanStop))
        return false;
    // A length in the file name takes precedence over the row's duration.
    const int length = name.hasLength ? name.length : row.MDuration;
    const int o = int(spanStart > fileStart ? spanStart - fileStart : fileStart - spanStart);
    const int e = int(spanStop > fileStart ? spanStop - fileStart : fileStart - spanStop);
    CutPlan p;
    p.row = row;
    RecordName changed = name;
    // cutKind -1 keeps from start to the file's end, 1 from its beginning to stop, 2 from start to
    // stop. For a file of 600 seconds with offsets 120 and 300, the new lengths are 480, 300 and
    // 180.
    if (cutKind == -1) {
        changed.length = length - o;
        SetName(&changed, start);
        Copy(p.row.MStartDate, sizeof p.row.MStartDate, start);
        p.from = o;
    } else if (cutKind == 1) {
        changed.length = e;
        Copy(p.row.MStopDate, sizeof p.row.MStopDate, stop);
        p.to = e;
    } else {
        changed.length = e - o;
        SetName(&changed, start);
        Copy(p.row.MStartDate, sizeof p.row.MStartDate, start);
        Copy(p.row.MStopDate, sizeof p.row.MStopDate, stop);
        p.from = o;
        p.to = e;
    }
    // A span that does not lie in the file leaves nothing to keep.
    if (changed.length <= 0 || (p.to >= 0 && p.to <= 0))
        return false;
    std::string newName = RebuildRecordName(row.MFileName, changed);
    // A name that does not fit the field is refused, because Copy would cut it without notice.
    if (newName.empty() || newName.size() >= sizeof p.row.MFileName)
        return false;
    Copy(p.row.MFileName, sizeof p.row.MFileName, newName);
    p.row.MDuration = changed.length;
    *plan = p;
    *readable = true;
    return true;
}

} // namespace clientcore
