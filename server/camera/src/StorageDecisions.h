// The choices of the storage management, apart from any disk or database: which
// unit to record on, what the disk check does, whether a row may go, and which
// stored paths may be deleted at all. Free space comes from an injected function.
#ifndef SERVERCAMERA_STORAGE_DECISIONS_H
#define SERVERCAMERA_STORAGE_DECISIONS_H

#include <stdint.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordName.h"

namespace camera {

// Free megabytes of a unit ("E:"); below 0 when it cannot be measured (also
// for a unit whose folder is missing or whose mount point is not mounted).
using FreeSpaceFn = std::function<double(const std::string &unit)>;

// A unit is taken over only with this much more than the minimum.
constexpr double kSwitchMarginMB = 1.5;
// With deletion off, recording stops below this.
constexpr double kStopRecordingMB = 50.0;
// One deletion run frees more than this before it ends.
constexpr int64_t kFreeBytesPerRun = 200LL * 1024 * 1024;
constexpr int kMaxRecordRows = 800000;

// "E:;F:" -> {"E:", "F:"}; blanks around entries are dropped, empty entries skipped.
std::vector<std::string> SplitSaveDirs(const std::string &setting);

// The unit to record on: the first whose free space exceeds the minimum, else
// the first entry; "" for an empty list.
std::string ChooseSaveDir(const std::vector<std::string> &units, double minFreeMB, const FreeSpaceFn &freeMB);

enum class DiskAction {
    Keep,        // the current unit has room: allow recording
    Switch,      // record on another unit
    StopAll,     // deletion off and no room: stop recording
    AutoDelete,  // free space by deleting the oldest
    Nothing,     // deletion off with room left under the minimum: record on
};

struct DiskDecision {
    DiskAction action = DiskAction::Keep;
    std::string unit;   // for Switch
};

// One disk check. current: the unit in use; units: the MSaveDir list;
// autoDelete: MAutoDeleteFile. With deletion off and no unit to take over,
// recording stops once the unit in use has under 50 MB.
DiskDecision DecideDiskCheck(const std::string &current, const std::vector<std::string> &units,
                             double minFreeMB, int autoDelete, const FreeSpaceFn &freeMB);

// What happens to one index row in a deletion walk.
enum class RowAction {
    Keep,            // unit unreachable, or the file could not be deleted: walk past it
    DeleteRow,       // the file is gone: its row goes
    DeleteFileRow,   // delete the file, then (on success) the row
};

struct FileState {
    bool unitReachable;   // the unit's folder is there (and mounted)
    bool fileExists;
};

RowAction DecideRow(const FileState &state);

// Whether a stored path (from a row any client may write) may be deleted: its
// unit is one of units (and looks like "X:"), its parts hold no "." or ".."
// nor separators, its program folder is "ORV Server" and its record folder is
// "QM_Record" or "IMAGE" with a day folder "YYYY-MM-DD".
bool IsDeletableStoredPath(const std::string &path, const std::vector<std::string> &units, StoredPath *parts);

// Whether a day folder may be removed with its content: deletable layout and
// not today.
bool IsRemovableDayFolder(const StoredPath &parts, const struct tm &today);

// Local time "%04d-%02d-%02d %02d:%02d:%02d".
std::string LocalTimeText(time_t t);

// "YYYY-MM-DD HH:MM:SS" (local) of now less days: rows starting at or before
// it are due for timed deletion.
std::string TimedDeletionBound(time_t now, int keepDays);

}  // namespace camera

#endif
