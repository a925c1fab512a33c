// Stored recording paths: the one place that splits a stored path (drive form,
// backslashes) into its six parts. The recording names themselves are read by
// the common module (RecordNames.h), whose names this module uses. No I/O here.
#ifndef SERVERCAMERA_RECORD_NAME_H
#define SERVERCAMERA_RECORD_NAME_H

#include <string>

#include "DBRecords.h"
#include "RecordNames.h"

namespace camera {

using ::NameWithLength;
using ::ParseDayFolder;
using ::ParseRecordName;
using ::RecordName;
using ::StartDateText;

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

// The index row of a finished recording from its stored path: type 1, file
// name, path and, from a name of the recording grammar, the length, start and
// recording type. The camera id is the caller's.
RecordFileDBInfo VideoRowOfStoredPath(const std::string &stored);

// A local "/" path turned into the drive form's separators and back.
std::string ToBackslashes(const std::string &path);

}  // namespace camera

#endif
