// Storage management: the save unit, the disk check, the deletion of the
// oldest recordings, timed deletion and the folder clean-up.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CameraModuleInternal.h"
#include "DayFolders.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "RecordIndex.h"
#include "StorageDecisions.h"

using namespace camera;

namespace {

bool IsFolder(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct tm Today()
{
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    return lt;
}

}  // namespace

namespace {

std::vector<std::string> MappedUnits()
{
    std::vector<std::string> units;
    for (char letter : DriveMapLetters())
        units.push_back(std::string(1, letter) + ":");
    return units;
}

}  // namespace

bool IsRecordingStoredPath(const char *storedPath)
{
    return storedPath && IsDeletableStoredPath(storedPath, MappedUnits(), nullptr);
}

std::vector<std::string> CIPCControlModule::ConfiguredUnits()
{
    return MappedUnits();
}

int CIPCControlModule::SetSaveDir()
{
    std::lock_guard<std::recursive_mutex> lock(m_StorageLock);
    char saveDir[256] = {0};
    int minFree = 0;
    if (g_DBConfig.DBGetParam("MSaveDir", saveDir) != 0 || g_DBConfig.DBGetParamInt("MDirFreeSpace", &minFree) != 0)
        return -1;
    std::vector<std::string> units = SplitSaveDirs(saveDir);
    std::string choice = ChooseSaveDir(units, minFree, [this](const std::string &u) { return FreeSpaceMB(u); });
    if (choice.empty()) {
        // The program's own unit.
        choice = "C:";
        g_DBConfig.DBSetParam("MSaveDir", choice.c_str());
    }
    cv_debug_print("[check space]=======Set save dir======%s=========\n", choice.c_str());
    SetSaveState(choice, false);
    return 0;
}

int CIPCControlModule::CheckDiskSpace()
{
    std::lock_guard<std::recursive_mutex> lock(m_StorageLock);
    int minFree = 0;
    if (g_DBConfig.DBGetParamInt("MDirFreeSpace", &minFree) != 0)
        return -1;
    std::string current = GetCurrentSaveDir();
    auto measure = [this](const std::string &u) { return FreeSpaceMB(u); };
    double free = measure(current);
    if (free >= 0 && free - minFree >= 0) {
        SetSaveState(current, false);
        return 0;
    }
    // Short of room: the other units and the deletion mode decide.
    int mode = 0;
    char saveDir[256] = {0};
    if (g_DBConfig.DBGetParam("MSaveDir", saveDir) != 0 || g_DBConfig.DBGetParamInt("MAutoDeleteFile", &mode) != 0)
        return -1;
    DiskDecision d = DecideDiskCheck(current, SplitSaveDirs(saveDir), minFree, mode, measure);
    switch (d.action) {
    case DiskAction::Keep:
        SetSaveState(current, false);
        break;
    case DiskAction::Switch:
        SetSaveState(d.unit, false);
        break;
    case DiskAction::StopAll:
        SetSaveState(current, true);
        break;
    case DiskAction::Nothing:
        break;
    case DiskAction::AutoDelete:
        // The unit in use cannot be measured (gone, not mounted): nothing is written into it.
        if (measure(current) < 0)
            SetSaveState(current, true);
        if (m_nAutoDeleteBackoff > 0) {
            --m_nAutoDeleteBackoff;
            break;
        }
        AutoDelFile();
        break;
    }
    return 0;
}

int CIPCControlModule::CheckRecordFileCount()
{
    int count = 0;
    if (g_DBConfig.DBGetRecordFileCount(&count) != 0)
        return -1;
    m_nLastRowCount = count;
    if (count >= kMaxRecordRows) {
        cv_debug_print("******************* RecordFileNum  reach Now:%u Max:%u *********************\n",
                       (unsigned)count, (unsigned)kMaxRecordRows);
        std::lock_guard<std::recursive_mutex> lock(m_StorageLock);
        AutoDelFile();
    }
    return 0;
}

int CIPCControlModule::DeleteRowAndFile(const RecordFileDBInfo &row, int64_t *freedBytes)
{
    StoredPath parts;
    if (!IsDeletableStoredPath(row.MFilePath, ConfiguredUnits(), &parts)) {
        WriteDebugLog("[check space]=======row %d kept: %s is not a recording path below a storage unit",
                      row.MFileID, row.MFilePath);
        return 0;
    }
    if (!UnitReachable(parts.drive))
        return 0;
    std::string local = StoredToLocal(row.MFilePath);
    struct stat st;
    if (local.empty())
        return 0;
    if (lstat(local.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return 0;
        cv_debug_print("[check space]=======Get=File=Size=Failed=====%s=========\n", row.MFilePath);
        g_DBConfig.DBDeleteRecordFileByID(row.MFileID);
        return 1;
    }
    if (!S_ISREG(st.st_mode) || unlink(local.c_str()) != 0) {
        WriteDebugLog("[check space]=======Failed=Delete=File=======%s=========", row.MFilePath);
        return 0;
    }
    if (freedBytes)
        *freedBytes += (int64_t)st.st_size;
    cv_debug_print("[check space]=======Auto=Delete=File=======%s=========\n", row.MFilePath);
    g_DBConfig.DBDeleteRecordFileByID(row.MFileID);
    return 1;
}

int CIPCControlModule::DeleteIndexedFile(const RecordFileDBInfo &row)
{
    // A row any client may write names the file: the same layout rule as the
    // storage work's.
    return DeleteRowAndFile(row, nullptr);
}

void CIPCControlModule::DeleteStaleRowsOfDay(const RecordFileDBInfo &row)
{
    StoredPath parts;
    if (!SplitStoredPath(row.MFilePath, &parts) || !UnitReachable(parts.drive))
        return;
    // The day folder is gone from a unit that is there: its rows are stale.
    std::string prefix = parts.DayFolderPath() + "\\";
    if (row.MFileType == 1 && strlen(row.MStartDate) >= 10) {
        std::string day(row.MStartDate, 10);
        g_DBConfig.DBDeleteRecordByIpcIDandDateRange(row.MIPCID, (day + " 00:00:00").c_str(),
                                                     (day + " 23:59:59").c_str(), row.MFileType, prefix.c_str());
    } else if (row.MFileType == 0) {
        g_DBConfig.DBDeleteImageByIpcIDandPath(row.MIPCID, row.MFileType, prefix.c_str());
    }
}

int CIPCControlModule::AutoDelFile()
{
    int mode = 0;
    if (g_DBConfig.DBGetParamInt("MAutoDeleteFile", &mode) != 0)
        return -1;
    if (mode == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_StorageLock);
    int64_t freed = 0;
    int removedRows = 0;
    bool goOn = true, wrapped = m_nDeleteCursor == 0;
    std::vector<RecordFileDBInfo> rows;
    for (;;) {
        if (!m_bRunning.load()) {
            cv_debug_print("====zero, break of AutoDelFile======\n");
            return 0;
        }
        if (ReadRecordRowsAfter(m_nDeleteCursor, 100, &rows) != 0)
            return 0;
        if (rows.empty()) {
            if (wrapped)
                break;
            // Rows below the cursor were all kept; look at them once more.
            wrapped = true;
            m_nDeleteCursor = 0;
            continue;
        }
        for (const RecordFileDBInfo &row : rows) {
            m_nDeleteCursor = row.MFileID;
            if (!DeleteRowAndFile(row, &freed))
                continue;   // walked past: its file stays, so does its row
            ++removedRows;
            if (mode == 2 && RemoveDirDirectly(row.MFilePath) == 0)
                goOn = false;
            if (AutoDeleteDirectoryW(row.MFilePath) == 0)
                DeleteStaleRowsOfDay(row);
            if (freed > kFreeBytesPerRun || (mode == 2 && !goOn))
                return 0;
        }
    }
    // Nothing at all could go: wait a minute before walking the table again.
    if (removedRows == 0) {
        m_nAutoDeleteBackoff = 1200;
        cv_debug_print("[check space]=======GetDatabase==File===========no deletable row================\n");
    }
    m_nDeleteCursor = 0;
    return 0;
}

int CIPCControlModule::AutoDeleteDirectoryW(const char *pStoredPath)
{
    StoredPath parts;
    if (!pStoredPath || !IsDeletableStoredPath(pStoredPath, ConfiguredUnits(), &parts))
        return -1;
    if (!IsRemovableDayFolder(parts, Today()))
        return -1;
    std::string day = StoredToLocal(parts.DayFolderPath());
    if (day.empty())
        return -1;
    if (IsFolder(day) && RemoveDirIfEmpty(day.c_str()) != 0) {
        cv_debug_print("[AutoDeleteDirectoryW]======= delete folder failed  dir is not a folder(not Empty) ============\n");
        return -1;
    }
    std::string record = StoredToLocal(parts.RecordFolderPath());
    if (!record.empty() && IsFolder(record))
        RemoveDirIfEmpty(record.c_str());
    return 0;
}

int CIPCControlModule::RemoveDirDirectly(const char *pStoredPath)
{
    StoredPath parts;
    if (!pStoredPath || !IsDeletableStoredPath(pStoredPath, ConfiguredUnits(), &parts) ||
        !IsRemovableDayFolder(parts, Today()))
        return -1;
    std::string day = StoredToLocal(parts.DayFolderPath());
    if (day.empty() || !IsFolder(day))
        return -1;
    // Depth first, never following a link out of the folder; a day still
    // being written into (a recording begun before midnight) stays.
    if (RemoveDayFolder(day) != 0) {
        WriteDebugLog("[check space]===RemoveDirDirectly failed: %s: %s", parts.DayFolderPath().c_str(),
                      strerror(errno));
        return -1;
    }
    WriteDebugLog("[check space]===RemoveDirDirectly: %s", parts.DayFolderPath().c_str());
    return 0;
}

int CIPCControlModule::RemoveDirIfEmpty(const char *pLocalFolder)
{
    if (!pLocalFolder)
        return -1;
    DIR *dir = opendir(pLocalFolder);
    if (!dir)
        return -1;
    bool empty = true;
    while (struct dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) {
            empty = false;
            break;
        }
    }
    closedir(dir);
    if (!empty)
        return -1;
    if (rmdir(pLocalFolder) != 0)
        return -1;
    cv_debug_print("[check space]===Delete==Directory=:=%s==============\n", pLocalFolder);
    return 0;
}

int CIPCControlModule::CheckTimedDeletion()
{
    if (!m_bRunning.load()) {
        cv_debug_print("====zero, break of CheckTimedDeletion======\n");
        return -1;
    }
    std::string bound = TimedDeletionBound(time(nullptr), m_nKeepDays.load());
    int after = 0, removed = 0;
    std::vector<RecordFileDBInfo> rows;
    for (;;) {
        if (ReadVideoRowsAtOrBefore(bound, after, 200, &rows) != 0) {
            WriteDebugLog("################[server print] CheckTimedDeletion() DBGetAllRecordFile fail");
            return -1;
        }
        if (rows.empty())
            break;
        for (const RecordFileDBInfo &row : rows) {
            if (!m_bRunning.load()) {
                cv_debug_print("====zero, break of CheckTimedDeletion======\n");
                return -1;
            }
            after = row.MFileID;
            if (DeleteRowAndFile(row, nullptr)) {
                ++removed;
                cv_debug_print("[CheckTimedDeletion]=======Auto=Delete=File=======%s=========\n", row.MFilePath);
                AutoDeleteDirectoryW(row.MFilePath);
            }
        }
    }
    if (removed)
        WriteDebugLog("[CheckTimedDeletion] %d recordings at or before %s removed", removed, bound.c_str());
    return 0;
}

int CIPCControlModule::RestartMailer()
{
    if (!m_bMailerNoticeGiven) {
        m_bMailerNoticeGiven = true;
        WriteDebugLog("RestartMailer: the companion mailer does not exist on this system; nothing to restart");
    }
    return 0;
}
