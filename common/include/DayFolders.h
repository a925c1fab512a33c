// The day folders of recordings and snapshots on disk ("YYYY-MM-DD" below a
// camera's QM_Record or IMAGE), as both programs' storage work removes them:
// only a folder named exactly as a day, never one holding a recording still
// being written, never through a link.
#ifndef COMMON_DAY_FOLDERS_H
#define COMMON_DAY_FOLDERS_H

#include <string>

// true when name is exactly "YYYY-MM-DD" (four, two and two digits) of a
// valid date.
bool IsDayFolderName(const std::string &name, int *year, int *month, int *day);

// true when the folder holds a recording still being written: a file whose
// name is a recording's without its length.
bool HoldsRecordingBeingWritten(const std::string &folder);

// Removes a day folder with everything in it, depth first and never following
// a link (a link inside is removed, its target left); a link in place of the
// folder is removed itself. Refused (-1, nothing removed) when the folder
// holds a recording being written. 0 when it is gone.
int RemoveDayFolder(const std::string &folder);

#endif
