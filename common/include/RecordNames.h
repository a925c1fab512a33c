// Recording and snapshot names: the one place that builds the folders and file
// names of a camera's recordings and snapshots, and reads a recording's camera,
// id, start, type and length back from its name. No I/O here.
//
//   camera folder     dir/product/name+id
//   recording folder  camera/QM_Record/YYYY-MM-DD
//   recording file    folder/name+id_YYYYMMDD-HHMMSS_type.avi
//   closed recording  the file without ".avi", then _length.avi
//   snapshot folder   camera/IMAGE/YYYY-MM-DD, or camera/IMAGE-MANUAL for type 1
//   snapshot file     folder/name_YYYYMMDD-HHMMSS_type_counter.jpg
#ifndef COMMON_RECORD_NAMES_H
#define COMMON_RECORD_NAMES_H

#include <time.h>

#include <string>

// ---- building ('/' paths; wide text) -------------------------------------------

// A camera name made safe as one folder or file name component: separators,
// ':', control characters and ".." become '_'; an empty name or "." becomes "_".
std::wstring SanitizeNameComponent(const std::wstring &name);
// The same rule on UTF-8 text (names read from rows).
std::string SanitizeNameComponent(const std::string &name);

// Each builder sanitises the camera name and takes the folders as given, less a
// trailing separator. The result is "" only when it would pass 1023 characters;
// callers refuse paths longer than their records hold (never cut).
std::wstring CameraFolderPath(const std::wstring &dir, const std::wstring &product, const std::wstring &name,
                              int id);
std::wstring RecordDayFolderPath(const std::wstring &cameraFolder, const struct tm &start);
std::wstring RecordFilePath(const std::wstring &dayFolder, const std::wstring &name, int id,
                            const struct tm &start, int type);
std::wstring ClosedRecordPath(const std::wstring &openFile, int lengthSeconds);
std::wstring ImageFolderPath(const std::wstring &cameraFolder, int type, const struct tm &when);
std::wstring ImageFilePath(const std::wstring &imageFolder, const std::wstring &name, const struct tm &when,
                           int type, int counter);

// ---- reading (file names as stored; UTF-8 text) ----------------------------------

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

// The same suffix without the "+<id>" in front of it (backup copies and names
// made by hand): the camera is all that precedes the stamp, id 0.
bool ParseRecordNameSuffix(const std::string &fileName, RecordName *out);

// The name a closed recording gets: the open name with "_<length>" before ".avi".
std::string NameWithLength(const std::string &openName, int length);

// A recording's name with another start and length: what precedes the stamp
// ("<name>+<id>", or the camera of a suffix-only name) and the extension stay,
// the stamp, type and length are those of changed. "" when fileName is not
// read by ParseRecordNameSuffix.
std::string RebuildRecordName(const std::string &fileName, const RecordName &changed);

// "YYYY-MM-DD HH:MM:SS" of the name's start.
std::string StartDateText(const RecordName &name);

// Reads a day folder name "Y-M-D" (as "%d-%d-%d"); true with a valid date.
bool ParseDayFolder(const std::string &dayFolder, int *year, int *month, int *day);

#endif
