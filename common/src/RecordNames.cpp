/*
 * Builds the folder and file names of recordings and images, and reads recording names back into
 * their parts. Builders form each level from the one above, and an empty string means refused. A
 * recording has no length in its name while open and gets one on closing. The readers share one
 * parser that finds the date and time stamp from the right and works outward from it, so the
 * builders' layout and that parser have to change together.
 */
#include "RecordNames.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include <type_traits>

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
    // Nine digits, at most 999999999, fit a 32-bit int, so atoi cannot overflow; signs and blanks
    // fail the digit test.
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
    // February 2024 gives 28 + 1 = 29, while February 1900 stays at 28.
    int limit = kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
    return d <= limit;
}

std::wstring StripTrailingSeparators(std::wstring s)
{
    while (s.size() > 1 && (s.back() == L'/' || s.back() == L'\\'))
        s.pop_back();
    return s;
}

// Formatted text; "" when it passes the buffer, far longer than any path a
// record holds.
std::wstring Format(const wchar_t *format, ...)
{
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buffer, size_t(n));
}

std::wstring Date(const struct tm &t)
{
    return Format(L"%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::wstring Stamp(const struct tm &t)
{
    return Format(L"%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

// A folder joined with what follows it; "" when the folder was refused already.
std::wstring Below(const std::wstring &folder, const std::wstring &rest)
{
    if (folder.empty() || rest.empty())
        return std::wstring();
    std::wstring text = StripTrailingSeparators(folder) + L"/" + rest;
    return text.size() > 1023 ? std::wstring() : text;
}

}  // namespace

// Turns a free name into a single path component. Bytes above 0x7F pass unchanged, so UTF-8 text
// survives. Each ".." becomes one "_", which shortens the text, so the loop ends: "../a" turns
// into ".._a" and then "__a". An empty result or a lone "." becomes "_", as neither names an entry
// of its own.
template <typename Text>
static Text SanitizeComponent(const Text &name, const Text &dots, const Text &dot)
{
    Text out;
    for (auto c : name) {
        const unsigned long u = (unsigned long)(typename std::make_unsigned<decltype(c)>::type)c;
        out += (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    size_t pos;
    while ((pos = out.find(dots)) != Text::npos)
        out.replace(pos, 2, 1, '_');
    if (out.empty() || out == dot)
        out = Text(1, '_');
    return out;
}

std::wstring SanitizeNameComponent(const std::wstring &name)
{
    return SanitizeComponent<std::wstring>(name, L"..", L".");
}

std::string SanitizeNameComponent(const std::string &name)
{
    return SanitizeComponent<std::string>(name, "..", ".");
}

std::wstring CameraFolderPath(const std::wstring &dir, const std::wstring &product, const std::wstring &name,
                              int id)
{
    // Folder /data, product P, name Gate/1 and id 7 give /data/P/Gate_1+7.
    return Below(dir, Format(L"%ls/%ls+%d", product.c_str(), SanitizeNameComponent(name).c_str(), id));
}

std::wstring RecordDayFolderPath(const std::wstring &cameraFolder, const struct tm &start)
{
    return Below(cameraFolder, L"QM_Record/" + Date(start));
}

std::wstring RecordFilePath(const std::wstring &dayFolder, const std::wstring &name, int id,
                            const struct tm &start, int type)
{
    return Below(dayFolder,
                 Format(L"%ls+%d_%ls_%d.avi", SanitizeNameComponent(name).c_str(), id, Stamp(start).c_str(), type));
}

// Puts the length in front of the extension: Gate+7_20240305-081502_1.avi closed at 60 seconds
// becomes Gate+7_20240305-081502_1_60.avi.
std::wstring ClosedRecordPath(const std::wstring &openFile, int lengthSeconds)
{
    std::wstring base = openFile;
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, L".avi") == 0)
        base.resize(base.size() - 4);
    std::wstring text = Format(L"%ls_%d.avi", base.c_str(), lengthSeconds);
    return text.size() > 1023 ? std::wstring() : text;
}

std::wstring ImageFolderPath(const std::wstring &cameraFolder, int type, const struct tm &when)
{
    // Type 1 images share one folder with no day level; other types are split by day.
    return Below(cameraFolder, type == 1 ? std::wstring(L"IMAGE-MANUAL") : L"IMAGE/" + Date(when));
}

std::wstring ImageFilePath(const std::wstring &imageFolder, const std::wstring &name, const struct tm &when,
                           int type, int counter)
{
    return Below(imageFolder, Format(L"%ls_%ls_%d_%d.jpg", SanitizeNameComponent(name).c_str(),
                                     Stamp(when).c_str(), type, counter));
}

// stampAt: where the "_" before the stamp stands in fileName.
static bool ReadRecordName(const std::string &fileName, bool needId, RecordName *out, size_t *stampAt = nullptr)
{
    static const char kExt[] = ".avi";
    if (!out || fileName.size() < 4 || strcasecmp(fileName.c_str() + fileName.size() - 4, kExt) != 0)
        return false;
    std::string stem = fileName.substr(0, fileName.size() - 4);

    // The rightmost "_DDDDDDDD-DDDDDD_" whose tail is "<type>" or "<type>_<length>".
    const size_t kStampLen = 1 + 8 + 1 + 6 + 1;
    // kStampLen is 17, and the extra character is the shortest type that can follow. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (stem.size() < kStampLen + 1)
        return false;
    // For Gate+7_20240305-081502_1_60 the stem has 27 characters: p starts at 10 and steps down to
    // 6, the '_' after the id, which leaves 1_60 as the tail.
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
                // The last '+' counts, so a camera name may hold one itself: A+B+7 gives camera
                // A+B and id 7.
                size_t plus = head.rfind('+');
                if (plus == std::string::npos || plus == 0 || !ReadNumber(head.substr(plus + 1), &r.id)) {
                    // Without a usable id the strict reading refuses; the lenient one keeps the
                    // whole head as the camera and sets id 0.
                    if (needId)
                        return false;
                    r.id = 0;
                    r.camera = head;
                } else {
                    r.camera = head.substr(0, plus);
                }
                r.year = Digits(stem, p + 1, 4);
                r.month = Digits(stem, p + 5, 2);
                r.day = Digits(stem, p + 7, 2);
                r.hour = Digits(stem, p + 10, 2);
                r.minute = Digits(stem, p + 12, 2);
                r.second = Digits(stem, p + 14, 2);
                // The pattern checked digits only, so month 13 or hour 24 gets this far. *out is
                // written after this test, so a refused name leaves it untouched.
                if (!ValidDate(r.year, r.month, r.day) || r.hour > 23 || r.minute > 59 || r.second > 59)
                    return false;
                *out = r;
                if (stampAt)
                    *stampAt = p;
                return true;
            }
            // A stamp with a tail that is not ours: only a stamp further left
            // could still be the real one, but then this tail would be part of
            // the suffix, which it cannot be. Refuse.
            return false;
        }
        // p is unsigned, so 0 has to end the loop before the decrement.
        if (p == 0)
            break;
    }
    return false;
}

bool ParseRecordName(const std::string &fileName, RecordName *out)
{
    return ReadRecordName(fileName, true, out);
}

// Also takes names with no id, or with nothing before the stamp, such as 20240305-081502_1.avi.
bool ParseRecordNameSuffix(const std::string &fileName, RecordName *out)
{
    if (ReadRecordName(fileName, false, out))
        return true;
    // A stamp that begins the name has no separator in front of it.
    return ReadRecordName("_" + fileName, false, out);
}

std::string NameWithLength(const std::string &openName, int length)
{
    if (openName.size() < 4)
        return openName;
    char tail[32];
    snprintf(tail, sizeof tail, "_%d.avi", length);
    return openName.substr(0, openName.size() - 4) + tail;
}

// Replaces everything from the stamp to the extension and keeps the text before it, so the camera
// and id in changed are not used. The length is written whatever hasLength says, and the extension
// keeps its letter case. A name that cannot be read gives an empty string.
std::string RebuildRecordName(const std::string &fileName, const RecordName &changed)
{
    RecordName read;
    size_t at = 0;
    std::string head;
    if (ReadRecordName(fileName, false, &read, &at))
        head = fileName.substr(0, at) + "_";
    else if (!ReadRecordName("_" + fileName, false, &read))
        return std::string();
    // Eight ints of at most 11 characters, three separators and the terminator need 92 bytes.
    char stamp[96];
    snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d_%d_%d", changed.year, changed.month, changed.day,
             changed.hour, changed.minute, changed.second, changed.type, changed.length);
    return head + stamp + fileName.substr(fileName.size() - 4);
}

std::string StartDateText(const RecordName &n)
{
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", n.year, n.month, n.day, n.hour, n.minute,
             n.second);
    return text;
}

bool ParseDayFolder(const std::string &dayFolder, int *year, int *month, int *day)
{
    int y = 0, m = 0, d = 0;
    char rest = 0;
    // The trailing %c is there to catch extra text, which raises the count to 4. Zero padding is
    // not required, so 2024-3-5 passes.
    if (sscanf(dayFolder.c_str(), "%d-%d-%d%c", &y, &m, &d, &rest) != 3)
        return false;
    if (!ValidDate(y, m, d))
        return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

