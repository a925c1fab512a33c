// What a killed server leaves behind: recordings that were never closed (their
// name has no length, no row points at them) are finished into a readable AVI,
// renamed with their length and indexed; rows whose file is gone from a
// reachable unit are dropped.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AviRemux.h"
#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "RecordIndex.h"
#include "RecordName.h"
#include "StorageDecisions.h"
#include "StreamrelayNames.h"

using namespace camera;

namespace {

// Gives names, not paths. lstat judges the entry itself, so a symbolic link to a folder is left
// out. A folder that cannot be opened looks the same as an empty one.
std::vector<std::string> SubFolders(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent *e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(dir);
    return out;
}

// The list is complete before the caller acts on it, so files that recovery creates, renames or
// removes in the folder do not disturb the loop.
std::vector<std::string> FilesOf(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return out;
    while (struct dirent *e = readdir(dir)) {
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.push_back(e->d_name);
    }
    closedir(dir);
    return out;
}

// Calls visit(dayFolder) for each day folder of recordings on the reachable
// units; a false from it ends the walk.
template <class Visit>
void ForEachRecordingDay(Visit visit)
{
    for (char letter : DriveMapLetters()) {
        if (!UnitReachable(std::string(1, letter) + ":"))
            continue;
        std::string program = DriveFolder(letter) + "/ORV Server";
        for (const std::string &cameraFolder : SubFolders(program)) {
            std::string record = program + "/" + cameraFolder + "/QM_Record";
            for (const std::string &day : SubFolders(record))
                if (!visit(record + "/" + day))
                    return;
        }
    }
}

}  // namespace

// Remuxes into a second file, renames that to the name with the length, then removes the original
// and adds the row. A stop before the rename leaves the original to be found by the next recovery.
// 0 means that the finished file is in place; a file left without a row is what
// IndexRecordingsWithoutRow looks for. local must contain a slash.
int CIPCControlModule::FinishInterruptedFile(const std::string &local, const std::string &stored)
{
    size_t slash = local.rfind('/');
    std::string folder = local.substr(0, slash), file = local.substr(slash + 1);
    RecordName name;
    if (!ParseRecordName(file, &name) || name.hasLength)
        return -1;
    // In the same folder, so the rename below stays within one file system and the final name
    // appears in one step, with its content complete.
    std::string tmp = local + ".part";
    int length = RemuxUnfinishedAvi(local.c_str(), tmp.c_str());
    if (length < 0) {
        unlink(tmp.c_str());
        struct stat st;
        // A file without a single frame holds nothing worth keeping.
        if (stat(local.c_str(), &st) == 0 && st.st_size < 64 * 1024) {
            unlink(local.c_str());
            WriteDebugLog("[recover] %s holds no frame, removed", stored.c_str());
        } else {
            // The file keeps its name without a length and has no row, so a later recovery tries
            // it again.
            WriteDebugLog("[recover] %s cannot be read, left as it is", stored.c_str());
        }
        return -1;
    }
    std::string finalName = NameWithLength(file, length);
    std::string finalLocal = folder + "/" + finalName;
    if (rename(tmp.c_str(), finalLocal.c_str()) != 0) {
        WriteDebugLog("[recover] rename of %s failed: %s", stored.c_str(), strerror(errno));
        unlink(tmp.c_str());
        return -1;
    }
    // Only now, with the finished file under its final name, may the original go; earlier, a
    // failed rename would lose the recording.
    unlink(local.c_str());
    std::string finalStored = LocalToDrivePath(finalLocal);
    RecordFileDBInfo row{};
    row.MFileType = 1;
    cv_strncpy(row.MFileName, finalName.c_str(), sizeof row.MFileName);
    cv_strncpy(row.MFilePath, finalStored.c_str(), sizeof row.MFilePath);
    row.MDuration = length;
    cv_strncpy(row.MStartDate, StartDateText(name).c_str(), sizeof row.MStartDate);
    row.MIPCID = name.id;
    row.MType = name.type;
    RecordFileIntoDataBase(&row);
    WriteDebugLog("[recover] interrupted recording %s finished as %s (%d s)", stored.c_str(), finalName.c_str(),
                  length);
    return 0;
}

// Looks for names without a length that no row points at, and returns how many were finished. A
// file that cannot be finished does not end the walk.
int CIPCControlModule::RecoverInterruptedRecordings()
{
    int finished = 0;
    ForEachRecordingDay([&](const std::string &dayFolder) {
        for (const std::string &file : FilesOf(dayFolder)) {
            RecordName name;
            if (!ParseRecordName(file, &name) || name.hasLength)
                continue;
            std::string local = dayFolder + "/" + file;
            std::string stored = LocalToDrivePath(local);
            // CountRowsOfPath gives -1 for a failed query, so != 0 skips the file both when a row
            // exists and when the database could not say.
            if (stored.empty() || CountRowsOfPath(stored) != 0)
                continue;
            if (FinishInterruptedFile(local, stored) == 0)
                ++finished;
        }
        return true;
    });
    return finished;
}

// Compares the finished files of each day folder with that day's rows and adds the missing ones.
// Files modified at or after before are left alone. Returns the number added, or -1 when the
// database was away.
int CIPCControlModule::IndexRecordingsWithoutRow(time_t before)
{
    int indexed = 0;
    bool away = false;
    ForEachRecordingDay([&](const std::string &dayFolder) {
        // m_bRunning alone does not decide: while m_bInit is still false the walk goes on, and
        // once it is set, a stop ends the walk at the next day folder.
        if (!m_bRunning.load() && m_bInit)
            return false;
        // The day's rows of the folder's camera, read once when a file needs them.
        std::vector<std::string> indexedPaths;
        // The camera whose rows indexedPaths holds, -1 while none were read. A folder with files
        // of several cameras is read again at each change of id.
        int cameraId = -1;
        for (const std::string &file : FilesOf(dayFolder)) {
            RecordName name;
            struct stat st;
            std::string local = dayFolder + "/" + file;
            if (!ParseRecordName(file, &name) || !name.hasLength || stat(local.c_str(), &st) != 0 ||
                st.st_mtime >= before)
                continue;
            std::string stored = LocalToDrivePath(local);
            if (stored.empty())
                continue;
            if (cameraId != name.id) {
                std::vector<RecordFileDBInfo> rows;
                // The first ten characters are the day: "2019-10-18 07:05:00" gives "2019-10-18".
                // A failed read must end the walk here; taken for a day without rows, it would
                // have each file of the folder indexed again.
                if (ReadVideoRowsOfDay(name.id, StartDateText(name).substr(0, 10), &rows) != 0) {
                    away = true;
                    return false;
                }
                cameraId = name.id;
                indexedPaths.clear();
                for (const RecordFileDBInfo &r : rows)
                    indexedPaths.push_back(r.MFilePath);
            }
            if (std::find(indexedPaths.begin(), indexedPaths.end(), stored) != indexedPaths.end())
                continue;
            RecordFileDBInfo row = VideoRowOfStoredPath(stored);
            row.MIPCID = name.id;
            if (RecordFileIntoDataBase(&row) != 0) {
                // Either way the walk ends; a row that fails while the database answers keeps the
                // count so far, an absent database turns the result into -1.
                away = !DatabaseAnswers();
                return false;
            }
            indexedPaths.push_back(stored);
            ++indexed;
        }
        return true;
    });
    if (indexed)
        WriteDebugLog("[recover] %d finished recordings without a row indexed", indexed);
    // Rows added before a -1 stay in the table; the next run finds them among the day's rows and
    // passes over their files.
    return away ? -1 : indexed;
}

// Walks the table by key in batches of 500. Since each batch starts above the last MFileID seen
// and not at a row offset, deleting rows does not make the next batch skip any. A failed read ends
// the pass like the end of the table does.
int CIPCControlModule::DropRowsOfMissingFiles()
{
    int after = 0, dropped = 0;
    std::vector<RecordFileDBInfo> rows;
    for (;;) {
        if (ReadRecordRowsAfter(after, 500, &rows) != 0 || rows.empty())
            break;
        for (const RecordFileDBInfo &row : rows) {
            // Moved on before any continue; otherwise a batch made up only of skipped rows would
            // be read again without end.
            after = row.MFileID;
            StoredPath parts;
            // Rows on a unit that is not reachable are kept: their files cannot be checked now and
            // may be there when the unit returns.
            if (!SplitStoredPath(row.MFilePath, &parts) || !UnitReachable(parts.drive))
                continue;
            std::string local = StoredToLocal(row.MFilePath);
            struct stat st;
            // Only ENOENT proves the file missing. Other errors, such as EACCES or EIO, keep the
            // row. errno is read directly after the failed stat, so no call may come between them.
            if (local.empty() || stat(local.c_str(), &st) == 0 || errno != ENOENT)
                continue;
            g_DBConfig.DBDeleteRecordFileByID(row.MFileID);
            ++dropped;
        }
        // Checked between batches, so a stop lets the current batch finish.
        if (!m_bRunning.load())
            break;
    }
    if (dropped)
        WriteDebugLog("[recover] %d rows without their file removed", dropped);
    return dropped;
}
