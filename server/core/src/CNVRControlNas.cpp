// NAS units (control type 20), their reconnection at start, the drive scan
// (control type 19) and the deletion of a unit's recordings.
//
// A unit "N:" is a mount point <NAS root>/N that the drive module maps and
// keeps in its settings; while nothing is mounted there nothing is written
// into it or read from it.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CClientMutualModule.h"
#include "CIPCControlModule.h"
#include "CMySQLConfig.h"
#include "CNVRControl.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "NasMounter.h"
#include "NasShare.h"
#include "ServerSettings.h"

namespace {

// Upper limit for the drive list text in PartitionScan. Units that do not fit are left out whole
// and logged.
const size_t kTotalDirChars = 255;
// Rows read per query in DeleteRecordFileOfDriver. A batch shorter than this is also the sign that
// the table has been read to its end.
const int kRecordBatch = 1000;

std::string Text(const char *field, size_t size)
{
    // A request field filled to its last byte has no terminator. strnlen stops at the field's
    // size, so 8 characters in an 8-byte field give a string of 8 and nothing behind the field is
    // read.
    return std::string(field, strnlen(field, size));
}

// The row a request stores: its texts, mapped.
NasMapInfo RowOfRequest(const NasMapPayload *req, const std::string &unit, int nasId)
{
    NasMapInfo info;
    // Fields not set below go to the database as zero. The unit comes from the caller, who has
    // already checked it, and not from the request again.
    memset(&info, 0, sizeof info);
    info.MNasID = nasId;
    cv_strncpy(info.MUnit, unit.c_str(), sizeof info.MUnit);
    cv_strncpy(info.MMapPath, req->szMapPath, sizeof info.MMapPath);
    cv_strncpy(info.MMapUserName, req->szMapUserName, sizeof info.MMapUserName);
    cv_strncpy(info.MMapPassword, req->szMapPassword, sizeof info.MMapPassword);
    // Both callers build the row only after AddNasConnection has succeeded. The 1 is also what
    // makes ReconnectNasMap take the unit up again at the next start.
    info.MMapped = 1;
    return info;
}

bool SameLetter(char a, char b)
{
    // Clearing bit 0x20 turns 'n' (0x6E) into 'N' (0x4E), so case does not matter. The range test
    // is needed because other pairs also fall together: '{' (0x7B) becomes '[' (0x5B), which is
    // not a letter.
    return (a & ~0x20) == (b & ~0x20) && ((a & ~0x20) >= 'A' && (a & ~0x20) <= 'Z');
}

} // namespace

// Creates the CIFS mounter at the first call, with the settings as they are then; later changes to
// them do not reach it. The lock covers only the creation and the read of the pointer, not the use
// the caller makes of it.
NasMounter *CNVRControl::Mounter()
{
    std::lock_guard<std::mutex> lock(m_NasLock);
    if (!m_pNasMounter) {
        const ServerSettings &s = GetServerSettings();
        m_pNasMounter.reset(new CifsMounter(s.smbclientProgram, s.mountCifsProgram, s.umountProgram, s.smbPort,
                                            s.dataFolder + "/nas-cred"));
    }
    return m_pNasMounter.get();
}

// Set before the first call of Mounter(), this keeps the CIFS mounter from being created. The
// mounter held so far is destroyed here, so none of its calls may still be running.
void CNVRControl::SetNasMounter(std::unique_ptr<NasMounter> mounter)
{
    std::lock_guard<std::mutex> lock(m_NasLock);
    m_pNasMounter = std::move(mounter);
}

// Takes the first character only: "N:" gives the folder N below the NAS root. An empty unit would
// give the root itself, which is why both callers test nas::IsUnit first.
std::string CNVRControl::NasMountPoint(const std::string &unit)
{
    return GetServerSettings().nasRoot + "/" + unit.substr(0, 1);
}

// Mounts the share and then gives it the letter. Returns 0 or a result code that the handlers pass
// on to the client unchanged. A letter already mapped to this same mount point is accepted, so a
// stored unit can be connected again; a letter whose folder lies elsewhere is refused before
// anything is mounted.
int CNVRControl::AddNasConnection(const std::string &unit, const std::string &path, const std::string &user,
                                  const std::string &password)
{
    if (!nas::IsUnit(unit))
        return nas::RESULT_BAD_DEVICE;
    char letter = unit[0];
    std::string point = NasMountPoint(unit);
    // A letter of the program's own folders, or one the environment names, is in use.
    if (!DriveFolder(letter).empty() && (!DriveIsMountPoint(letter) || DriveFolder(letter) != point))
        return nas::RESULT_ALREADY_ASSIGNED;
    int rc = Mounter()->Connect(path, user, password, point);
    if (rc != 0)
        return rc;
    // If the letter cannot be entered, the share is unmounted again; otherwise it would stay
    // mounted with no unit leading to it.
    if (DriveMapSetNasUnit(letter, point) != 0) {
        Mounter()->Disconnect(point);
        return nas::RESULT_ALREADY_ASSIGNED;
    }
    // The FTP configuration is written anew after each change of the drive map, here and wherever
    // a unit is removed.
    WriteFtpConfig();
    return 0;
}

// Only unmounts. The letter stays in the drive map, so a unit that is to disappear for good also
// needs DriveMapRemoveNasUnit and WriteFtpConfig from the caller.
int CNVRControl::CancelNasConnection(const std::string &unit)
{
    if (!nas::IsUnit(unit))
        return nas::RESULT_BAD_DEVICE;
    std::string point = NasMountPoint(unit);
    // Never unmount what is not a NAS unit of ours.
    if (!DriveFolder(unit[0]).empty() && (!DriveIsMountPoint(unit[0]) || DriveFolder(unit[0]) != point))
        return nas::RESULT_ALREADY_ASSIGNED;
    return Mounter()->Disconnect(point);
}

void CNVRControl::ReplyNas(int nClientID, int code, int result)
{
    if (m_pClientMutual)
        m_pClientMutual->SendResultToClient(nClientID, code, result);
}

// On failure the client has already been answered with -1 under the given code, so the caller must
// return without a second reply.
bool CNVRControl::StoredNasRow(int nClientID, int code, int nNasID, NasMapInfo *row)
{
    memset(row, 0, sizeof *row);
    if (g_DBConfig.DBGetNasMapByID(nNasID, row) == 0)
        return true;
    cv_debug_print("==========[server print:] DBGetNasMapByID failed! ID:%d============", nNasID);
    ReplyNas(nClientID, code, -1);
    return false;
}

// Each handler sends its own reply, and ProcessCtrlMessage does not look at the value returned
// here. An unknown operation returns 0 and the client hears nothing.
int CNVRControl::OnNasMap(int nClientID, const NasMapPayload *req)
{
    if (!req)
        return -1;
    switch (req->nOperation) {
    case 0: return OnAddNasMap(nClientID, req);
    case 1: return OnModifyNasMap(nClientID, req);
    case 2: return OnDeleteNasMap(nClientID, req);
    case 3: return OnMapNas(nClientID, req);
    case 4: return OnUnmapNas(nClientID, req);
    default:
        cv_debug_print("======= server print: unknown operator of nas ======");
        return 0;
    }
}

// The share is mounted first and the row added afterwards, so a path or password that does not
// work never reaches the table. If the row then fails, the mount and the letter are taken back.
int CNVRControl::OnAddNasMap(int nClientID, const NasMapPayload *req)
{
    std::string unit = Text(req->szUnit, sizeof req->szUnit);
    if (!nas::IsUnit(unit)) {
        ReplyNas(nClientID, SRV_ADD_NAS_DONE, nas::RESULT_BAD_DEVICE);
        return -1;
    }
    NasMapInfo existing;
    memset(&existing, 0, sizeof existing);
    // Here 0 means that a row was found, so the letter belongs to another entry, even if that one
    // is not mapped at present.
    if (g_DBConfig.DBGetNasMapByUnit(unit.c_str(), &existing) == 0) {
        ReplyNas(nClientID, SRV_ADD_NAS_DONE, nas::RESULT_ALREADY_ASSIGNED);
        return -1;
    }
    int rc = AddNasConnection(unit, Text(req->szMapPath, sizeof req->szMapPath),
                              Text(req->szMapUserName, sizeof req->szMapUserName),
                              Text(req->szMapPassword, sizeof req->szMapPassword));
    if (rc != 0) {
        ReplyNas(nClientID, SRV_ADD_NAS_DONE, rc);
        return -1;
    }
    NasMapInfo info = RowOfRequest(req, unit, 0);
    // Success is a value above 0, unlike the other database calls here, which return 0.
    if (g_DBConfig.DBAddNasMap(&info) > 0) {
        ReplyNas(nClientID, SRV_ADD_NAS_DONE, 0);
        return 0;
    }
    cv_debug_print("==========[server print:] DBAddNasMap failed !============");
    // Without its row nothing would ever map the unit again or let it go.
    CancelNasConnection(unit);
    DriveMapRemoveNasUnit(unit[0]);
    WriteFtpConfig();
    ReplyNas(nClientID, SRV_ADD_NAS_DONE, -1);
    return -1;
}

int CNVRControl::OnModifyNasMap(int nClientID, const NasMapPayload *req)
{
    NasMapInfo stored;
    if (!StoredNasRow(nClientID, SRV_MODIFY_NAS_DONE, req->nNasID, &stored))
        return -1;
    std::string unit = Text(req->szUnit, sizeof req->szUnit);
    if (!nas::IsUnit(unit)) {
        ReplyNas(nClientID, SRV_MODIFY_NAS_DONE, nas::RESULT_BAD_DEVICE);
        return -1;
    }
    NasMapInfo other;
    memset(&other, 0, sizeof other);
    // Finding the row itself is fine: a request that changes only the path or the password of N:
    // meets its own entry under that letter.
    if (g_DBConfig.DBGetNasMapByUnit(unit.c_str(), &other) == 0 && other.MNasID != stored.MNasID) {
        ReplyNas(nClientID, SRV_MODIFY_NAS_DONE, nas::RESULT_ALREADY_ASSIGNED);
        return -1;
    }
    // The old share is released first because old and new use the same mount point when the letter
    // stays. A failure is only logged; whether the change can go on is decided by
    // AddNasConnection.
    int rc = CancelNasConnection(stored.MUnit);
    if (rc != 0)
        cv_debug_print("==========[server print:]  Delete nas failed! error code:%d, unit:%s", rc, stored.MUnit);
    rc = AddNasConnection(unit, Text(req->szMapPath, sizeof req->szMapPath),
                          Text(req->szMapUserName, sizeof req->szMapUserName),
                          Text(req->szMapPassword, sizeof req->szMapPassword));
    if (rc != 0) {
        ReplyNas(nClientID, SRV_MODIFY_NAS_DONE, rc);
        // Tries to bring the old connection back from the stored row, but only if it was mapped
        // before. The client has its error by then, and the outcome goes to the log alone.
        int again = stored.MMapped ? AddNasConnection(stored.MUnit, stored.MMapPath, stored.MMapUserName,
                                                      stored.MMapPassword)
                                   : 0;
        WriteDebugLog("OnModifyNasMap fail, reconnect old map, result:%d", again);
        return -1;
    }
    // When a unit moves from N: to P:, the letter N is dropped. With the same letter nothing may
    // be removed, since AddNasConnection has just mapped it again.
    if (!SameLetter(stored.MUnit[0], unit[0]) && DriveMapRemoveNasUnit(stored.MUnit[0]) == 0)
        WriteFtpConfig();
    // The row keeps its MNasID.
    NasMapInfo info = RowOfRequest(req, unit, stored.MNasID);
    if (g_DBConfig.DBModifyNasMapByID(stored.MNasID, &info) == 0) {
        ReplyNas(nClientID, SRV_MODIFY_NAS_DONE, 0);
        return 0;
    }
    cv_debug_print("==========[server print:] 22222 DBAddNasMap failed !============");
    ReplyNas(nClientID, SRV_MODIFY_NAS_DONE, -1);
    return -1;
}

int CNVRControl::OnDeleteNasMap(int nClientID, const NasMapPayload *req)
{
    // The stored row names the unit: a unit text from the request could
    // point the deletion at any letter.
    NasMapInfo stored;
    if (!StoredNasRow(nClientID, SRV_DELETE_NAS_DONE, req->nNasID, &stored))
        return -1;
    // The recordings go first, while the unit is still reachable.
    if (req->bFlag)
        DeleteRecordFileOfDriver(stored.MUnit);
    // The steps go from the mount to the row to the letter. If the unmount fails, the row and the
    // letter remain, and the client can ask for the deletion again.
    int rc = CancelNasConnection(stored.MUnit);
    if (rc != 0) {
        cv_debug_print("==========[server print:] Delete nas failed! error code:%d, id:%d, unit:%s", rc, stored.MNasID,
                       stored.MUnit);
        ReplyNas(nClientID, SRV_DELETE_NAS_DONE, rc);
        return -1;
    }
    if (g_DBConfig.DBDeleteNasMapByID(stored.MNasID) != 0) {
        ReplyNas(nClientID, SRV_DELETE_NAS_DONE, -1);
        return -1;
    }
    if (nas::IsUnit(stored.MUnit) && DriveMapRemoveNasUnit(stored.MUnit[0]) == 0)
        WriteFtpConfig();
    ReplyNas(nClientID, SRV_DELETE_NAS_DONE, 0);
    return 0;
}

// The request supplies only the id; path, user and password come from the stored row. The flag is
// set to 1 only after the share is mounted, so ReconnectNasMap does not take up a unit that failed
// here.
int CNVRControl::OnMapNas(int nClientID, const NasMapPayload *req)
{
    NasMapInfo stored;
    if (!StoredNasRow(nClientID, SRV_MAPPED_NAS_DONE, req->nNasID, &stored))
        return -1;
    int rc = AddNasConnection(stored.MUnit, stored.MMapPath, stored.MMapUserName, stored.MMapPassword);
    if (rc != 0) {
        ReplyNas(nClientID, SRV_MAPPED_NAS_DONE, rc);
        return -1;
    }
    int result = g_DBConfig.DBModifyNasMapMapped(stored.MNasID, 1) == 0 ? 0 : -1;
    ReplyNas(nClientID, SRV_MAPPED_NAS_DONE, result);
    return result;
}

// The row stays with its flag at 0, so ReconnectNasMap skips it and OnMapNas can mount it later
// without new login data. The letter also stays in the drive map.
int CNVRControl::OnUnmapNas(int nClientID, const NasMapPayload *req)
{
    NasMapInfo stored;
    if (!StoredNasRow(nClientID, SRV_UNMAPPED_NAS_DONE, req->nNasID, &stored))
        return -1;
    int rc = CancelNasConnection(stored.MUnit);
    if (rc != 0) {
        ReplyNas(nClientID, SRV_UNMAPPED_NAS_DONE, rc);
        return -1;
    }
    int result = g_DBConfig.DBModifyNasMapMapped(stored.MNasID, 0) == 0 ? 0 : -1;
    ReplyNas(nClientID, SRV_UNMAPPED_NAS_DONE, result);
    return result;
}

// Thread entry; self is the CNVRControl object, which must live until the thread ends.
void *CNVRControl::ReconnectNasMapThread(void *self)
{
    ((CNVRControl *)self)->ReconnectNasMap();
    return NULL;
}

void CNVRControl::ReconnectNasMap()
{
    cv_list_t *rows = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
    cv_mutex_t *mutex = cv_mutex_create();
    int count = 0;
    if (rows && g_DBConfig.DBGetAllNasMap(rows, mutex, &count) == 0) {
        cv_list_iter_t it;
        for (NasMapInfo *r = (NasMapInfo *)cv_list_first(rows, &it); r; r = (NasMapInfo *)cv_list_next(&it)) {
            if (r->MMapped != 1)
                continue;
            cv_debug_print("==========[server print:]  ReconnectNasMap:%s START", r->MUnit);
            // Whatever is still mounted at the point is released before connecting. A failure is
            // logged and the connection tried all the same, and one unit that fails does not keep
            // the next from its turn.
            int rc = CancelNasConnection(r->MUnit);
            if (rc != 0)
                cv_debug_print("==========[server print:]  ReconnectNasMap Delete nas failed! error code:%d, unit:%s",
                               rc, r->MUnit);
            rc = AddNasConnection(r->MUnit, r->MMapPath, r->MMapUserName, r->MMapPassword);
            if (rc != 0)
                WriteDebugLog("ReconnectNasMap fail, result:%d", rc);
            cv_debug_print("==========[server print:]  ReconnectNasMap:%s END", r->MUnit);
        }
    }
    cv_list_free(rows);
    cv_mutex_destroy(mutex);
}

// Returns 0 when the text is stored or there are no drives; in the latter case the text stored
// earlier stays. ProcessCtrlMessage tells the client only on 0.
int CNVRControl::PartitionScan()
{
    std::vector<nas::DriveSize> drives;
    for (char letter : DriveMapLetters()) {
        nas::DriveSize d;
        d.unit = std::string(1, letter) + ":";
        struct statvfs st;
        // A NAS unit with nothing mounted is listed with 0.0 and 0.0, unread.
        if (DriveIsWritable(letter) && statvfs(DriveFolder(letter).c_str(), &st) == 0) {
            // statvfs counts blocks in units of f_frsize: 262144000 blocks of 4096 bytes are
            // 1073741824000 bytes. Multiplying as doubles keeps large drives from overflowing a
            // narrow integer type. f_bfree also includes blocks reserved for the superuser.
            d.totalBytes = (double)st.f_blocks * (double)st.f_frsize;
            d.freeBytes = (double)st.f_bfree * (double)st.f_frsize;
        }
        drives.push_back(d);
    }
    std::vector<std::string> leftOut;
    std::string text = nas::TotalDirText(drives, kTotalDirChars, &leftOut);
    for (const std::string &unit : leftOut)
        WriteDebugLog("PartitionScan: %s left out, the drive list holds at most %d characters", unit.c_str(),
                      (int)kTotalDirChars);
    cv_debug_print("====PartitionScan==drives:%d===", (int)drives.size());
    if (drives.empty())
        return 0;
    return g_DBConfig.DBSetParam("MTotalDir", text.c_str()) == 0 ? 0 : -1;
}

// Goes through the whole record table in batches in order to find the rows of one unit, deletes
// their files if the unit can be reached, and then the rows. It has to run before the unit is
// unmounted.
void CNVRControl::DeleteRecordFileOfDriver(const char *unit)
{
    if (!unit || !nas::IsUnit(unit))
        return;
    // Asked once for the whole run. If the unit is not writable, only the rows are deleted and the
    // files stay where they are.
    bool reachable = DriveIsWritable(unit[0]) == 1;
    int after = 0;
    for (;;) {
        cv_list_t *rows = (cv_list_t *)cv_malloc(sizeof(cv_list_t));
        cv_mutex_t *mutex = cv_mutex_create();
        int count = 0;
        // Each query continues after the highest id seen, not at a row offset. Rows deleted in
        // between therefore do not shift the next batch: after one that ends at id 1500, the next
        // begins above 1500.
        int rc = rows ? g_DBConfig.DBGetRecordFilesAfterID(after, kRecordBatch, rows, mutex, &count) : -1;
        std::vector<RecordFileDBInfo> batch;
        cv_list_iter_t it;
        for (RecordFileDBInfo *r = (RecordFileDBInfo *)cv_list_first(rows, &it); r;
             r = (RecordFileDBInfo *)cv_list_next(&it))
            batch.push_back(*r);
        cv_list_free(rows);
        cv_mutex_destroy(mutex);
        if (rc != 0) {
            if (after == 0)
                WriteDebugLog("################[server print] DeleteRecordFileOfDriver() DBGetAllRecordFile fail");
            return;
        }
        for (const RecordFileDBInfo &r : batch) {
            // Moved on for skipped rows too. Otherwise a full batch belonging to other units would
            // be fetched again without end.
            after = r.MFileID > after ? r.MFileID : after;
            if (r.MFileType != 1 || r.MFilePath[1] != ':' || !SameLetter(r.MFilePath[0], unit[0]))
                continue;
            // Files only in the recording layout; the rows of the unit go in any case.
            if (reachable && IsRecordingStoredPath(r.MFilePath)) {
                std::string local = DriveToLocalPath(r.MFilePath);
                struct stat st;
                // lstat looks at the entry itself and does not follow a link. A symbolic link is
                // thus not a regular file and is left in place.
                if (local.empty() || lstat(local.c_str(), &st) != 0) {
                    WriteDebugLog("[DeleteRecordFileOfDriver]=======Get=File=Size=Failed=====%s=========\n", r.MFilePath);
                } else if (S_ISREG(st.st_mode) && unlink(local.c_str()) == 0) {
                    WriteDebugLog("[DeleteRecordFileOfDriver]=======Auto=Delete=File=======%s=========\n", r.MFilePath);
                } else {
                    WriteDebugLog("[DeleteRecordFileOfDriver] %s not deleted: %s", r.MFilePath, strerror(errno));
                }
            }
            g_DBConfig.DBDeleteRecordFileByID(r.MFileID);
        }
        // With 999 rows the table is finished. Exactly 1000 may mean there are more, so another
        // query follows, and an empty result ends the loop.
        if ((int)batch.size() < kRecordBatch)
            return;
    }
}
