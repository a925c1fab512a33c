/*
 * Parses, formats and shifts date-time text by way of a count of seconds since 1970-01-01.
 * ParseTimeText admits only real dates in years 1 to 9999, and the arithmetic relies on that
 * check. No time zone or daylight saving is applied, so each day has 86400 seconds.
 */
#include "PlaybackTime.h"

#include <stdio.h>
#include <string.h>

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 (proleptic Gregorian), and back: H. Hinnant's
// civil-date algorithms.
int64_t DaysFromCivil(int y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int *y, int *m, int *d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2));
}

} // namespace

bool ParseTimeText(const char *text, PlaybackDateTime *out)
{
    if (text == nullptr || out == nullptr)
        return false;
    PlaybackDateTime t{};
    char tail = 0;
    // The extra %c catches what follows the seconds: a space is accepted with anything after it,
    // while 12:00:05.5 is refused.
    int n = sscanf(text, "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &tail);
    if (n < 6 || (n == 7 && tail != ' ' && tail != '\0'))
        return false;
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        return false;
    *out = t;
    return true;
}

bool FormatTimeText(const PlaybackDateTime &t, char *out, int outSize)
{
    if (out == nullptr || outSize <= 0)
        return false;
    int n = snprintf(out, size_t(outSize), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
    // snprintf returns the full length even when it cuts the text, so n >= outSize means
    // truncation. A four-digit year needs 20 bytes with the terminator.
    return n > 0 && n < outSize;
}

bool NormaliseTimeText(const char *text, char *out, int outSize)
{
    PlaybackDateTime t;
    return ParseTimeText(text, &t) && FormatTimeText(t, out, outSize);
}

int64_t TimeToSeconds(const PlaybackDateTime &t)
{
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

PlaybackDateTime SecondsToTime(int64_t seconds)
{
    // Rounds down for negative values, so rest stays within 0 to 86399: -1 gives day -1 and rest
    // 86399, which is 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    PlaybackDateTime t{};
    CivilFromDays(days, &t.year, &t.month, &t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

// Positive when b is later than a. Unreadable text gives 0, the same as equal times.
int GetTimeTextDiffSeconds(const char *a, const char *b)
{
    PlaybackDateTime ta, tb;
    if (!ParseTimeText(a, &ta) || !ParseTimeText(b, &tb))
        return 0;
    return int(TimeToSeconds(tb) - TimeToSeconds(ta));
}

// out must have room for 256 bytes, the size passed on below; a failure leaves it empty.
int DateTimeIncrease(const char *text, int seconds, char *out)
{
    if (out == nullptr)
        return -1;
    PlaybackDateTime t;
    if (!ParseTimeText(text, &t)) {
        out[0] = '\0';
        return -1;
    }
    PlaybackDateTime r = SecondsToTime(TimeToSeconds(t) + seconds);
    if (r.year < 1 || r.year > 9999 || !FormatTimeText(r, out, 256)) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}
