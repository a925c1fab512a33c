/*
 * Recognises recording folders named by date and deletes them with their contents, refusing a
 * folder that holds a file still being written.
 */
#include "DayFolders.h"

#include <ctype.h>
#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RecordNames.h"

bool IsDayFolderName(const std::string &name, int *year, int *month, int *day)
{
    // Fixes the shape first, so 2024-01-05 goes on to ParseDayFolder while 2024-1-5 does not.
    if (name.size() != 10 || name[4] != '-' || name[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isdigit((unsigned char)name[i]))
            return false;
    int y, m, d;
    if (!ParseDayFolder(name, &y, &m, &d))
        return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

bool HoldsRecordingBeingWritten(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool open = false;
    while (struct dirent *e = readdir(dir)) {
        RecordName name;
        // A recording name without a length marks a file not yet finished.
        if (ParseRecordName(e->d_name, &name) && !name.hasLength) {
            open = true;
            break;
        }
    }
    closedir(dir);
    return open;
}

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

} // namespace

int RemoveDayFolder(const std::string &folder)
{
    struct stat st;
    if (folder.empty() || lstat(folder.c_str(), &st) != 0)
        return -1;
    // Only the link goes; the folder it points to keeps its files.
    if (S_ISLNK(st.st_mode))
        return unlink(folder.c_str()) == 0 ? 0 : -1;
    if (!S_ISDIR(st.st_mode) || HoldsRecordingBeingWritten(folder))
        return -1;
    // FTW_DEPTH visits contents before their folder, because remove() needs it empty; FTW_PHYS
    // does not follow links.
    return nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : -1;
}
