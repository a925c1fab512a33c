// Recording names and stored paths: the one place that reads a recording's
// camera, id, start, type and length back from its name, and splits a stored
// path (drive form, backslashes) into its six parts. No I/O here.
#ifndef SERVERCAMERA_RECORD_NAME_H
#define SERVERCAMERA_RECORD_NAME_H

#include <string>

namespace camera {

// "<name>+<id>_<YYYYMMDD>-<HHMMSS>_<type>[_<length>].avi", read from the right
// so that a camera name may hold "+", "_", "-" or spaces.
struct RecordName {
    std::string camera;
    int id = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int type = 0;
    int length = 0;
    bool hasLength = false;   // false: the file was never closed (interrupted)
};

// true when the whole name follows the form above and the date and time are
// valid calendar values.
bool ParseRecordName(const std::string &fileName, RecordName *out);

// The name a closed recording gets: the open name with "_<length>" before ".avi".
std::string NameWithLength(const std::string &openName, int length);

// "YYYY-MM-DD HH:MM:SS" of the name's start.
std::string StartDateText(const RecordName &name);

// A stored path "E:\ORV Server\cam+1\QM_Record\2019-10-18\file.avi" in its
// six parts, split from the right: the drive is what is left in front of the
// other five, so only the drive part may be odd.
struct StoredPath {
    std::string drive, program, cameraFolder, recordFolder, dayFolder, fileName;
    // First five parts joined with backslashes: the file's day folder.
    std::string DayFolderPath() const;
    // First four: the camera's record (or image) folder.
    std::string RecordFolderPath() const;
    std::string Joined() const;
};

// true when the path has at least six parts, none of the last five empty.
bool SplitStoredPath(const std::string &path, StoredPath *out);

// Reads a day folder name "Y-M-D" (as "%d-%d-%d"); true with a valid date.
bool ParseDayFolder(const std::string &dayFolder, int *year, int *month, int *day);

// A local "/" path turned into the drive form's separators and back.
std::string ToBackslashes(const std::string &path);

}  // namespace camera

#endif
