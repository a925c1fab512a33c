// Date-time texts of the recording index and the playback protocol, for the
// server and the client: local wall-clock times read as "%d-%d-%d %d:%d:%d"
// and written "%04d-%02d-%02d %02d:%02d:%02d". Arithmetic on them is plain calendar
// arithmetic: no time zone and no daylight-saving shift is ever applied, so a
// text plus 3600 s is always the next hour's text.
#ifndef PLAYBACK_TIME_H
#define PLAYBACK_TIME_H

#include <stdint.h>

struct PlaybackDateTime {
    int year;
    int month;    // 1-12
    int day;      // 1-31, within the month
    int hour;     // 0-23
    int minute;   // 0-59
    int second;   // 0-59
};

// Reads a text of the form above; false for anything else (fields out of
// range, a day the month does not have, a year outside 1-9999).
bool ParseTimeText(const char *text, PlaybackDateTime *out);
// Writes the fixed form into out (at least 20 bytes); false when it does not fit.
bool FormatTimeText(const PlaybackDateTime &t, char *out, int outSize);
// Reads and writes the text again in the fixed form; false when unreadable.
bool NormaliseTimeText(const char *text, char *out, int outSize);

// Seconds since 1970-01-01 00:00:00 of the same calendar (no zone), and back.
int64_t TimeToSeconds(const PlaybackDateTime &t);
PlaybackDateTime SecondsToTime(int64_t seconds);

// b minus a in whole seconds; 0 when either text is unreadable.
int GetTimeTextDiffSeconds(const char *a, const char *b);
// out (256 bytes) = text plus the seconds (negative moves back). 0, or -1 with
// out emptied when the text is unreadable. out may be text itself.
int DateTimeIncrease(const char *text, int seconds, char *out);

#endif
