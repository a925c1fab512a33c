#include "RecordName.h"

#include <stdio.h>
#include <string.h>

namespace camera {

namespace {

bool AllDigits(const std::string &s, size_t from, size_t count)
{
    if (from + count > s.size())
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Parses a run of 1..9 digits; false on anything else.
bool ReadNumber(const std::string &s, int *value)
{
    if (s.empty() || s.size() > 9 || !AllDigits(s, 0, s.size()))
        return false;
    *value = atoi(s.c_str());
    return true;
}

int Digits(const std::string &s, size_t from, size_t count)
{
    return atoi(s.substr(from, count).c_str());
}

bool LeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool ValidDate(int y, int m, int d)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    int limit = kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
    return d <= limit;
}

}  // namespace

bool ParseRecordName(const std::string &fileName, RecordName *out)
{
    static const char kExt[] = ".avi";
    if (!out || fileName.size() < 4 || strcasecmp(fileName.c_str() + fileName.size() - 4, kExt) != 0)
        return false;
    std::string stem = fileName.substr(0, fileName.size() - 4);

    // The rightmost "_DDDDDDDD-DDDDDD_" whose tail is "<type>" or "<type>_<length>".
    const size_t kStampLen = 1 + 8 + 1 + 6 + 1;
    if (stem.size() < kStampLen + 1)
        return false;
    for (size_t p = stem.size() - kStampLen; ; --p) {
        if (stem[p] == '_' && AllDigits(stem, p + 1, 8) && stem[p + 9] == '-' && AllDigits(stem, p + 10, 6) &&
            stem[p + 16] == '_') {
            std::string tail = stem.substr(p + kStampLen);
            std::string typeText = tail, lengthText;
            size_t us = tail.find('_');
            if (us != std::string::npos) {
                typeText = tail.substr(0, us);
                lengthText = tail.substr(us + 1);
            }
            RecordName r;
            if (ReadNumber(typeText, &r.type) && (us == std::string::npos || ReadNumber(lengthText, &r.length))) {
                r.hasLength = us != std::string::npos;
                // "<name>+<id>" in front of the stamp.
                std::string head = stem.substr(0, p);
                size_t plus = head.rfind('+');
                if (plus == std::string::npos || plus == 0 || !ReadNumber(head.substr(plus + 1), &r.id))
                    return false;
                r.camera = head.substr(0, plus);
                r.year = Digits(stem, p + 1, 4);
                r.month = Digits(stem, p + 5, 2);
                r.day = Digits(stem, p + 7, 2);
                r.hour = Digits(stem, p + 10, 2);
                r.minute = Digits(stem, p + 12, 2);
                r.second = Digits(stem, p + 14, 2);
                if (!ValidDate(r.year, r.month, r.day) || r.hour > 23 || r.minute > 59 || r.second > 59)
                    return false;
                *out = r;
                return true;
            }
            // A stamp with a tail that is not ours: only a stamp further left
            // could still be the real one, but then this tail would be part of
            // the suffix, which it cannot be. Refuse.
            return false;
        }
        if (p == 0)
            break;
    }
    return false;
}

std::string NameWithLength(const std::string &openName, int length)
{
    if (openName.size() < 4)
        return openName;
    char tail[32];
    snprintf(tail, sizeof tail, "_%d.avi", length);
    return openName.substr(0, openName.size() - 4) + tail;
}

std::string StartDateText(const RecordName &n)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", n.year, n.month, n.day, n.hour, n.minute,
             n.second);
    return text;
}

std::string StoredPath::DayFolderPath() const
{
    return drive + "\\" + program + "\\" + cameraFolder + "\\" + recordFolder + "\\" + dayFolder;
}

std::string StoredPath::RecordFolderPath() const
{
    return drive + "\\" + program + "\\" + cameraFolder + "\\" + recordFolder;
}

std::string StoredPath::Joined() const
{
    return DayFolderPath() + "\\" + fileName;
}

bool SplitStoredPath(const std::string &path, StoredPath *out)
{
    if (!out)
        return false;
    std::string parts[5];
    size_t end = path.size();
    for (int i = 4; i >= 0; --i) {
        size_t sep = path.rfind('\\', end == 0 ? std::string::npos : end - 1);
        if (end == 0 || sep == std::string::npos)
            return false;
        parts[i] = path.substr(sep + 1, end - sep - 1);
        if (parts[i].empty())
            return false;
        end = sep;
    }
    std::string drive = path.substr(0, end);
    // Doubled separators would leave an empty part at the drive end.
    if (drive.empty() || drive.back() == '\\')
        return false;
    out->drive = drive;
    out->program = parts[0];
    out->cameraFolder = parts[1];
    out->recordFolder = parts[2];
    out->dayFolder = parts[3];
    out->fileName = parts[4];
    return true;
}

bool ParseDayFolder(const std::string &dayFolder, int *year, int *month, int *day)
{
    int y = 0, m = 0, d = 0;
    char rest = 0;
    if (sscanf(dayFolder.c_str(), "%d-%d-%d%c", &y, &m, &d, &rest) != 3)
        return false;
    if (!ValidDate(y, m, d))
        return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

std::string ToBackslashes(const std::string &path)
{
    std::string s = path;
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

}  // namespace camera
