/*
 * Does the arithmetic and text rules behind editing a weekly schedule, without touching a database
 * or a window. A day is a list of slices whose start and end count in units of their own scale, so
 * the same code serves pixels and seconds. AddSlice and RemoveSlice keep a day's slices apart from
 * one another, and RescaleSlices and SliceRow take them to seconds and to stored rows. The rest
 * lays out the ruler, clamps typed numbers, packs check boxes into numbers and reads or writes
 * date texts.
 */
#include "ScheduleRules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace clientcore {

namespace {

bool Affected(const DataSliceInfo &s, int a, int b)
{
    // Both ends count, so slices that only touch are affected too: 0 to 100 and 100 to 200 meet.
    // AddSlice relies on this to join neighbours.
    return a <= s.end && b >= s.start;
}

std::string ClampText(const std::string &text, int low, int high)
{
    if (text.empty())
        return text;
    // Text that isn't a number reads as 0, and one too long for a long stops at its limit and so
    // becomes high. Text within the limits goes back as typed, leading zeros included.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value < low)
        return std::to_string(low);
    if (value > high)
        return std::to_string(high);
    return text;
}

} // namespace

void AddSlice(DaySlices &day, DataSliceInfo slice)
{
    // The new slice grows over whatever it meets and is appended at the end, so the list isn't
    // sorted. Adding 20 to 30 to {10-20, 30-40} erases both and leaves 10 to 40. One pass is
    // enough as long as the slices already in the day don't touch each other. Slices and argument
    // must share one scale, since only start and end are compared.
    for (auto it = day.begin(); it != day.end();) {
        if (!Affected(*it, slice.start, slice.end)) {
            ++it;
            continue;
        }
        // One that holds the new period already: nothing changes.
        if (it->start <= slice.start && slice.end <= it->end &&
            !(it->start == slice.start && it->end == slice.end))
            return;
        slice.start = std::min(slice.start, it->start);
        slice.end = std::max(slice.end, it->end);
        it = day.erase(it);
    }
    day.push_back(slice);
}

void RemoveSlice(DaySlices &day, DataSliceInfo range)
{
    const int a = range.start;
    const int b = range.end;
    for (auto it = day.begin(); it != day.end();) {
        DataSliceInfo &s = *it;
        if (!Affected(s, a, b)) {
            ++it;
            continue;
        }
        if (s.start < a && b < s.end) {
            // The range lies inside one slice, which splits: 0 to 100 without 40 to 60 becomes 0
            // to 40 and 60 to 100. The left part is cut before push_back, because that call may
            // move the storage and leave s and it dangling. For the same reason the loop ends
            // here; with separate slices no other one can be affected.
            DataSliceInfo right = {b, s.end, s.scale};
            s.end = a;
            day.push_back(right);
            return;
        }
        if (a <= s.start && s.end <= b) {
            it = day.erase(it);
            continue;
        }
        if (s.start < a)
            s.end = a;        // the range covers its end
        else
            s.start = b;      // the range covers its start
        ++it;
    }
}

DaySlices RescaleSlices(const DaySlices &day, int newScale)
{
    DaySlices out;
    out.reserve(day.size());
    for (const DataSliceInfo &s : day) {
        // A scale of 0 would divide by zero, so such a slice is dropped. The products are made in
        // long long because a day in seconds times another such number exceeds 32 bits. Example:
        // 180 to 360 of 720 becomes 360 to 720 of 1440.
        if (s.scale == 0)
            continue;
        out.push_back({(int)((long long)s.start * newScale / s.scale), (int)((long long)s.end * newScale / s.scale),
                       newScale});
    }
    return out;
}

int PixelToSeconds(int x, int width)
{
    if (width <= 0)
        return 0;
    return (int)((long long)x * SECONDS_PER_DAY / width);
}

int SecondsToPixel(int seconds, int width)
{
    // Both conversions round down, so going there and back can lose a pixel. With 86400 seconds on
    // a width of 1000, pixel 1 gives 86 seconds, and 86 seconds give pixel 0.
    return (int)((long long)seconds * width / SECONDS_PER_DAY);
}

std::string SliceTimeText(int x, int width)
{
    int t = PixelToSeconds(x, width);
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
    return text;
}

int SliceStartSeconds(const TimeSliceInfo &row)
{
    return row.MStartHour * 3600 + row.MStartMinute * 60 + row.MStartSecond;
}

int SliceStopSeconds(const TimeSliceInfo &row)
{
    return row.MStopHour * 3600 + row.MStopMinute * 60 + row.MStopSecond;
}

TimeSliceInfo SliceRow(int scheduleId, int week, const DataSliceInfo &seconds)
{
    TimeSliceInfo row;
    memset(&row, 0, sizeof row);
    row.MScheduleID = scheduleId;
    row.MWeek = week;
    row.MStartHour = seconds.start / 3600;
    row.MStartMinute = seconds.start % 3600 / 60;
    row.MStartSecond = seconds.start % 60;
    // An end at the full 86400 seconds is stored as 24:00:00 and not wrapped to 0, and
    // SliceStopSeconds turns it back into 86400.
    row.MStopHour = seconds.end / 3600;
    row.MStopMinute = seconds.end % 3600 / 60;
    row.MStopSecond = seconds.end % 60;
    return row;
}

bool WholeWeekSelected(const std::vector<DaySlices> &week)
{
    if (week.size() != 7)
        return false;
    for (const DaySlices &day : week) {
        if (day.empty())
            return false;
        for (const DataSliceInfo &s : day) {
            // The slices must already be in seconds. Two halves of a day don't pass, but AddSlice
            // would have joined them into one.
            if (s.start != 0 || s.end != SECONDS_PER_DAY)
                return false;
        }
    }
    return true;
}

int GetScaleStepMinutes(int zoomLevel)
{
    switch (zoomLevel) {
    case 0: return 5;
    case 1: return 15;
    case 2: return 30;
    case 3: return 60;
    default: return 120;
    }
}

RulerLayout LayRuler(int width)
{
    RulerLayout layout;
    // The ruler has 12 label steps of 6 ticks, hence 72 units. A width of 760 gives a unit of 10,
    // ticks from 32 to 742 and 13 labels from 22 to 742. The tick is tested before the label, so
    // the last position gets its tick before the break. A width of 740 has the same unit but ends
    // before 742 and gets 12 labels.
    layout.unit = (width - 20) / 72;
    if (width <= 22)
        return layout;
    const int u = layout.unit;
    if (u <= 0) {
        layout.labels.push_back(22);   // no room for the hours: only 00:00
        return layout;
    }
    int k = 0;
    int j = 1;
    for (int x = 22; x < width; ++x) {
        if (x == 22 + j * u) {
            layout.ticks.push_back(x);
            ++j;
        }
        if (x == 22 + k * 6 * u) {
            layout.labels.push_back(x);
            if (++k == 13)
                break;
        }
    }
    return layout;
}

std::string RulerLabelText(int k, int stepMinutes)
{
    int minutes = k * stepMinutes;
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

std::string NewScheduleName(const std::function<bool(const std::string &)> &exists)
{
    std::string name;
    // If all the names tried exist, the last of them comes back, so the result alone doesn't prove
    // that the name is free.
    for (int n = 1; n <= SCHEDULE_MAX_COUNT; ++n) {
        name = "New Schedule " + std::to_string(n);
        if (!exists(name))
            break;
    }
    return name;
}

std::string TrimName(const std::string &name)
{
    const char *blanks = " \t\r\n\v\f";
    size_t first = name.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    size_t last = name.find_last_not_of(blanks);
    return name.substr(first, last - first + 1);
}

bool ScheduleNameTaken(int foundId, int ownId)
{
    // A new schedule has no id yet, so a hit of any kind counts. A stored one may find itself:
    // found 5 with own 5 isn't taken.
    if (ownId <= 0)
        return foundId > 0;
    return foundId >= 1 && foundId != ownId;
}

std::string ClampImagesText(const std::string &text)
{
    return ClampText(text, SCHEDULE_IMAGES_MIN, SCHEDULE_IMAGES_MAX);
}

std::string ClampDurationText(const std::string &text)
{
    return ClampText(text, SCHEDULE_DURATION_MIN, SCHEDULE_DURATION_MAX);
}

int TriggerValue(const ScheduleChecks &c)
{
    return (c.ipcAlarm ? 1 : 0) + 2 * (c.orvMotion ? 1 : 0) + 4 * (c.motionIo ? 1 : 0);
}

int ActionValue(const ScheduleChecks &c)
{
    return (c.capture ? 1 : 0) + 2 * (c.record ? 1 : 0) + 4 * (c.smtp ? 1 : 0);
}

ScheduleChecks ChecksOf(int triggerValue, int actionValue)
{
    ScheduleChecks c;
    c.motionIo = (triggerValue & 4) != 0;
    c.ipcAlarm = (triggerValue & 1) != 0;
    c.orvMotion = (triggerValue & 2) != 0;
    // ActionValue yields 0 to 7, and in that range these tests match its bits. For 5: at least 4
    // gives smtp, 5 % 4 is 1 so no record, and 5 % 2 is 1 so capture.
    c.smtp = actionValue >= 4;
    c.record = actionValue % 4 >= 2;
    c.capture = actionValue % 2 == 1;
    return c;
}

QDate RangeDate(const char *stored)
{
    if (!stored)
        return QDate();
    std::string text(stored);
    size_t dash1 = text.find('-');
    size_t dash2 = dash1 == std::string::npos ? std::string::npos : text.find('-', dash1 + 1);
    if (text.size() < 4 || dash2 == std::string::npos)
        return QDate();
    auto number = [](const std::string &part) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return atoi(part.c_str());
    };
    // Month and day need two digits. In "2024-3-5" the month part is "3-", which number() turns
    // into -1, and the date is invalid. The substr calls can't throw: a dash at the very end just
    // gives an empty part.
    int year = number(text.substr(0, 4));
    int month = number(text.substr(dash1 + 1, 2));
    int day = number(text.substr(dash2 + 1, 2));
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31)
        return QDate();
    return QDate(year, month, day);   // invalid for 31 April and the like
}

std::string RangeStartText(const QDate &day)
{
    // Qt writes an invalid date as an empty string, so such a day would leave only the time part.
    return day.toString("yyyy-MM-dd").toStdString() + " 00:00:00";
}

std::string RangeStopText(const QDate &day)
{
    return day.toString("yyyy-MM-dd").toStdString() + " 23:59:59";
}

} // namespace clientcore
