/*
 * Small conversions for recordings: start time, type and length from a file name, file type to
 * record type, month lengths and clock text.
 */
#include "PlaybackNames.h"

#include <stdio.h>

#include "RecordNames.h"

namespace clientcore {

void ReadRecordFileName(const std::string &name, std::string *start, int *type, int *duration)
{
    RecordName r;
    if (!ParseRecordNameSuffix(name, &r)) {
        // A name that does not parse resets all three outputs, so no earlier value survives in
        // them.
        start->clear();
        *type = 0;
        *duration = 0;
        return;
    }
    char text[16];
    snprintf(text, sizeof text, "%02d%02d%02d", r.hour, r.minute, r.second);
    *start = text;
    *type = r.type;
    *duration = r.hasLength ? r.length : 0;
}

int RecordTypeOfFileType(int fileType)
{
    switch (fileType) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return fileType;
    }
}

int DaysOfMonth(int year, int month)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default:
        return 0;
    }
}

std::string ClockText(int second)
{
    if (second < 0)
        second = 0;
    char text[32];
    // 3725 gives "01:02:05". Hours do not wrap at a day: 90000 gives "25:00:00".
    snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second % 3600 / 60, second % 60);
    return text;
}

} // namespace clientcore
