// The rules of a server's recording schedules without widgets: a day's
// slices and their arithmetic, the 24-hour ruler's geometry, the schedule
// editor's checks and the conversions between the editor and the rows.
//
// A day's slices are kept in seconds (0 to 86400): stored slices are drawn
// scaled and never pass back through pixels, so opening and saving a
// schedule unchanged writes the same rows at any editor width. A drawn range
// becomes seconds by x * 86400 / width.
#ifndef CLIENTCORE_SCHEDULERULES_H
#define CLIENTCORE_SCHEDULERULES_H

#include <functional>
#include <string>
#include <vector>

#include <QDate>

#include "DBRecords.h"

namespace clientcore {

enum {
    SECONDS_PER_DAY = 86400,
    SCHEDULE_MAX_COUNT = 30,
    SCHEDULE_NAME_MAX = 64,
    SCHEDULE_IMAGES_MIN = 1,
    SCHEDULE_IMAGES_MAX = 5,
    SCHEDULE_DURATION_MIN = 1,
    SCHEDULE_DURATION_MAX = 1800,
};

// One period of a day: a value v stands for v * 86400 / scale seconds.
struct DataSliceInfo {
    int start;
    int end;
    int scale;
};

inline bool operator==(const DataSliceInfo &a, const DataSliceInfo &b)
{
    return a.start == b.start && a.end == b.end && a.scale == b.scale;
}

// The slices of one day in insertion order; slices added here never overlap
// or touch one another.
using DaySlices = std::vector<DataSliceInfo>;

// Joins the slice with every slice it overlaps or touches (a <= b).
void AddSlice(DaySlices &day, DataSliceInfo slice);
// Cuts the range out of the day; a range that only touches a slice leaves it.
void RemoveSlice(DaySlices &day, DataSliceInfo range);
// Every slice scaled to the new scale (truncating, 32-bit), in list order.
DaySlices RescaleSlices(const DaySlices &day, int newScale);

// Pixel x of a control width w as seconds of the day, and back (truncating).
int PixelToSeconds(int x, int width);
int SecondsToPixel(int seconds, int width);
// "%02d:%02d:%02d" of the time under pixel x (the slice editor's tool tip).
std::string SliceTimeText(int x, int width);

// ---- rows of qmtimeslice ------------------------------------------------------------
int SliceStartSeconds(const TimeSliceInfo &row);
int SliceStopSeconds(const TimeSliceInfo &row);
// The row of one slice in seconds (MSliceID 0).
TimeSliceInfo SliceRow(int scheduleId, int week, const DataSliceInfo &seconds);
// "Select All" after loading: every day has a row and every slice is 0 to 24:00:00.
bool WholeWeekSelected(const std::vector<DaySlices> &week);

// ---- the ruler --------------------------------------------------------------------------
struct RulerLayout {
    int unit;                   // pixels per 20 minutes
    std::vector<int> labels;    // x of the labels 00:00, 02:00 ...
    std::vector<int> ticks;     // x of the minor ticks
};
int GetScaleStepMinutes(int zoomLevel);
RulerLayout LayRuler(int width);
// "%02d:%02d" of label k at the step.
std::string RulerLabelText(int k, int stepMinutes);

// ---- the editor's checks --------------------------------------------------------------
// "New Schedule %d" for the first n from 1 to 30 that names no schedule; the
// name with 30 when every one exists.
std::string NewScheduleName(const std::function<bool(const std::string &)> &exists);
// White space cut on both sides.
std::string TrimName(const std::string &name);
// A duplicate: the look-up found a schedule of that name that is not this one
// (ownId 0 for a new schedule).
bool ScheduleNameTaken(int foundId, int ownId);
// The number boxes as their timer leaves them: an empty text stays empty.
std::string ClampImagesText(const std::string &text);
std::string ClampDurationText(const std::string &text);

struct ScheduleChecks {
    bool ipcAlarm, orvMotion, motionIo;
    bool capture, record, smtp;
};
int TriggerValue(const ScheduleChecks &c);
int ActionValue(const ScheduleChecks &c);
ScheduleChecks ChecksOf(int triggerValue, int actionValue);

// The date of a stored range: its first four characters, two after the first
// "-", two after the second. Invalid (isValid false) when that is no date.
QDate RangeDate(const char *stored);
std::string RangeStartText(const QDate &day);   // "yyyy-MM-dd 00:00:00"
std::string RangeStopText(const QDate &day);    // "yyyy-MM-dd 23:59:59"

} // namespace clientcore

#endif
