/*
 * Splits a stored backslash path into its six parts, joins the parts back, and builds an index row
 * from such a path. VideoRowOfStoredPath runs the split first and hands the file name to
 * ParseRecordName. What neither step can supply stays zero in the row.
 */
#include "RecordName.h"

#include <stdio.h>
#include <string.h>

#include "cv_common.h"

namespace camera {

std::string StoredPath::DayFolderPath() const
{
    return drive + "\\" + program + "\\" + cameraFolder + "\\" + recordFolder + "\\" + dayFolder;
}

std::string StoredPath::RecordFolderPath() const
{
    return drive + "\\" + program + "\\" + cameraFolder + "\\" + recordFolder;
}

std::string StoredPath::Joined() const
{
    return DayFolderPath() + "\\" + fileName;
}

bool SplitStoredPath(const std::string &path, StoredPath *out)
{
    if (!out)
        return false;
    std::string parts[5];
    size_t end = path.size();
    // Goes from the file name (part 4) back to the program folder (part 0). For "E:\A\B\C\D\f.avi"
    // end moves 16, 10, 8, 6, 4, 2, which leaves "E:" as the drive.
    for (int i = 4; i >= 0; --i) {
        size_t sep = path.rfind('\\', end == 0 ? std::string::npos : end - 1);
        if (end == 0 || sep == std::string::npos)
            return false;
        parts[i] = path.substr(sep + 1, end - sep - 1);
        if (parts[i].empty())
            return false;
        end = sep;
    }
    std::string drive = path.substr(0, end);
    // Doubled separators would leave an empty part at the drive end.
    if (drive.empty() || drive.back() == '\\')
        return false;
    // Written only after each check has passed, so a failed split leaves *out as it was.
    out->drive = drive;
    out->program = parts[0];
    out->cameraFolder = parts[1];
    out->recordFolder = parts[2];
    out->dayFolder = parts[3];
    out->fileName = parts[4];
    return true;
}

RecordFileDBInfo VideoRowOfStoredPath(const std::string &stored)
{
    RecordFileDBInfo row{};
    row.MFileType = 1;
    StoredPath parts;
    RecordName name;
    // A path that does not split still gives a row with its type and path.
    if (SplitStoredPath(stored, &parts)) {
        cv_strncpy(row.MFileName, parts.fileName.c_str(), sizeof row.MFileName);
        if (ParseRecordName(parts.fileName, &name)) {
            row.MDuration = name.length;
            cv_strncpy(row.MStartDate, StartDateText(name).c_str(), sizeof row.MStartDate);
            row.MType = name.type;
        }
    }
    cv_strncpy(row.MFilePath, stored.c_str(), sizeof row.MFilePath);
    return row;
}

std::string ToBackslashes(const std::string &path)
{
    std::string s = path;
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

}  // namespace camera
