// The Playback page's segments and the day arithmetic of its search: one
// recording of a time-bar row as the day search builds it, read from the
// recording's file name by the one recording-name parser. No I/O here.
#ifndef CLIENTCORE_PLAYBACKNAMES_H
#define CLIENTCORE_PLAYBACKNAMES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace clientcore {

// One recorded segment of a time-bar row (RecordFileInfo).
struct RecordFileInfo {
    uint32_t fileId = 0;
    std::string path;        // server: MFilePath; backup: the folder and MFileName (UTF-8)
    std::string name;        // MFileName
    std::string start;       // "hhmmss" from the name; empty when the name is off the form
    int duration = 0;        // seconds, from the name
    int recordType = 0;      // from the name
};

// Start, type and length of a recording's name. The name is read from the
// right, so a camera name may hold "+", "-", "_" or blanks; a name without
// "+<id>" is read by the same suffix. A name off the form gives "" and zeros.
void ReadRecordFileName(const std::string &name, std::string *start, int *type, int *duration);

// The stored record type (MType) a search's file type selects: 0 all, 1
// motion (2), 2 schedule (4); other values select that type itself.
int RecordTypeOfFileType(int fileType);

// 28..31; 0 for a month outside 1..12.
int DaysOfMonth(int year, int month);

// "%02d:%02d:%02d" of a second of the day (hours not wrapped).
std::string ClockText(int second);

} // namespace clientcore

#endif
