/*
 * Holds the list of recorded files of one server's camera and carries out downloads, removals and
 * deletes on the selected rows. LoadCameras comes first, since it fills the camera names and may
 * choose the camera; a search then stores its terms and Research rebuilds the rows from the
 * server's database. The status of a row is worked out from the shared download queue and the
 * camera's name. Tick repeats the last search when the queue's change counter has moved or Manage
 * asked for it. Selections are row indexes, so they hold only until the rows are rebuilt or
 * erased.
 */
#include "RecordFilePage.h"

#include <string.h>

#include <algorithm>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "RowList.h"
#include "ServerAccess.h"
#include "ServerUsers.h"

namespace clientcore {

namespace {

int SendThroughLink(int serverId, int fileId)
{
    IServerAccess *access = GetServerAccess();
    return access ? access->SendDeleteRecordFileMsgToServer(serverId, fileId) : -1;
}

ServerDB ServerOf(int serverId)
{
    IServerAccess *access = GetServerAccess();
    return access ? access->GetServerDB(serverId, 0) : ServerDB();
}

} // namespace

// A camera id of 0 or less is stored as 0, which lets LoadCameras choose one. An empty sender is
// replaced by the server link, so m_Sender can be called without a test.
CRecordFilePage::CRecordFilePage(int serverId, int ipcId, CRecordDownload &queue, CMySQLConfig &localDb,
                                 DeleteSender sender)
    : m_nServerId(serverId), m_nIpcID(ipcId > 0 ? ipcId : 0), m_Queue(queue), m_Local(localDb),
      m_Sender(sender ? std::move(sender) : DeleteSender(SendThroughLink))
{
}

bool CRecordFilePage::LoadCameras()
{
    m_Cameras.clear();
    m_szServerName.clear();
    ServerDB db = ServerOf(m_nServerId);
    if (!db)
        return false;
    NvrRow nvr{};
    if (m_Local.DBGetNvrInfoByNvrID(m_nServerId, &nvr) == 0)
        m_szServerName = nvr.MNvrName;
    RowList channels;
    m_Local.DBGetNvrChannelsByNvrID(m_nServerId, channels.list);
    for (const NvrChannelRow &ch : channels.Rows<NvrChannelRow>()) {
        RecordFileCamera cam;
        cam.channel = ch;
        IpcDevInfo ipc{};
        // A camera whose row can't be read stays in the list with an empty name. StatusOf then
        // can't look for its files on disk and doesn't report them as downloaded.
        if (db->DBGetIpcByID(ch.MNvrIpcID, &ipc) == 0)
            cam.name = ipc.MIPCName;
        // Takes the first channel numbered 1 or more in the order the database gave, before the
        // sort below. Once m_nIpcID is set, later channels and later loads leave it alone.
        if (!m_nIpcID && ch.MNvrChannelID >= 1)
            m_nIpcID = ch.MNvrIpcID;
        m_Cameras.push_back(cam);
    }
    // Online cameras first, each group by name.
    std::stable_sort(m_Cameras.begin(), m_Cameras.end(), [](const RecordFileCamera &a, const RecordFileCamera &b) {
        const bool onA = a.channel.MStatus == 1, onB = b.channel.MStatus == 1;
        return onA != onB ? onA : a.name < b.name;
    });
    return true;
}

std::string CRecordFilePage::CameraName(int ipcId) const
{
    for (const RecordFileCamera &c : m_Cameras)
        if (c.channel.MNvrIpcID == ipcId)
            return c.name;
    return std::string();
}

int CRecordFilePage::Search(const std::string &start, const std::string &end, int type)
{
    // One fixed text form: the texts' order is the moments' order.
    if (start > end)
        return RF_MSG_SPAN;
    SearchRecordFiles(m_nIpcID, start, end, type);
    return 0;
}

void CRecordFilePage::SearchRecordFiles(int ipcId, const std::string &start, const std::string &end, int type)
{
    // An id of 0 or less keeps the current camera.
    if (ipcId > 0)
        m_nIpcID = ipcId;
    m_szStart = start;
    m_szEnd = end;
    m_nType = type;
    m_bSearched = true;
    Research();
}

void CRecordFilePage::Research()
{
    // Without a database the old rows, the seen counter and m_bSearchAgain stay as they are, so a
    // pending repeat is still pending at the next Tick.
    ServerDB db = ServerOf(m_nServerId);
    if (!db)
        return;
    // Read the counter first: a change while the rows are read is seen next tick.
    m_nSeenChange = m_Queue.ChangeCount();
    m_bSearchAgain = false;
    m_Rows.clear();
    RowList rows;
    db->DBGetRecordFileByDateRange(m_nIpcID, m_szStart.c_str(), m_szEnd.c_str(), m_nType, rows.list);
    for (const RecordFileDBInfo &file : rows.Rows<RecordFileDBInfo>()) {
        RecordFileRow row;
        row.file = file;
        row.file.MFileType = 0;
        row.status = StatusOf(file);
        m_Rows.push_back(row);
    }
}

int CRecordFilePage::StatusOf(const RecordFileDBInfo &file) const
{
    // The queue is asked before the disk, so a file that is both queued and present in the folder
    // counts as downloading.
    if (m_Queue.IsFileQueued(file.MFileID, m_nServerId))
        return RF_DOWNLOADING;
    const std::string camera = CameraName(file.MIPCID);
    if (!camera.empty() && m_Queue.IsFileDownloaded(camera, file.MFileName))
        return RF_DOWNLOADED;
    return RF_NO_DOWNLOAD;
}

RecordFileMenu CRecordFilePage::MenuFor(const std::vector<int> &selected) const
{
    RecordFileMenu menu;
    if (selected.empty() || selected[0] < 0 || selected[0] >= (int)m_Rows.size())
        return menu;
    const RecordFileRow &first = m_Rows[selected[0]];
    if (first.dropped)
        return menu;
    // Only the first selected row decides the menu. Its status is worked out anew, because the one
    // stored in the row dates from the last search.
    switch (StatusOf(first.file)) {
    case RF_DOWNLOADING: menu.download = false; break;
    case RF_DOWNLOADED: menu.download = menu.manage = false; break;
    default: menu.manage = menu.locate = false; break;
    }
    return menu;
}

int CRecordFilePage::Download(const std::vector<int> &selected, int *queued)
{
    if (queued)
        *queued = 0;
    if (m_Queue.DownloadFolder().empty())
        return DL_MSG_DIR_ERROR;
    if (selected.empty())
        return RF_MSG_SELECT;
    std::vector<RecFileForDL> items;
    std::string camera;
    // Rows that are out of range, dropped, queued or already downloaded are passed over without an
    // error. If nothing remains, the result is 0 with *queued at 0, so the count is what tells
    // whether anything was queued.
    for (int index : selected) {
        if (index < 0 || index >= (int)m_Rows.size() || m_Rows[index].dropped)
            continue;
        const RecordFileDBInfo &file = m_Rows[index].file;
        if (StatusOf(file) != RF_NO_DOWNLOAD)
            continue;
        RecFileForDL item;
        item.serverId = m_nServerId;
        item.row = file;
        item.cutKind = DL_CUT_WHOLE;
        items.push_back(item);
        // The batch carries one camera name: the first one found that isn't empty.
        if (camera.empty())
            camera = CameraName(file.MIPCID);
    }
    if (items.empty())
        return 0;
    DownloadBatchSpec spec;
    spec.camera = camera;   // the header's span: the files' first start to last stop
    const int count = (int)items.size();
    uint32_t stamp = 0;
    int rc = m_Queue.Enqueue(spec, std::move(items), &stamp);
    if (rc != 0)
        return rc;
    if (queued)
        *queued = count;
    return 0;
}

int CRecordFilePage::Manage(const std::vector<int> &selected)
{
    if (selected.empty())
        return RF_MSG_SELECT;
    for (int index : selected) {
        if (index < 0 || index >= (int)m_Rows.size() || m_Rows[index].dropped)
            continue;
        // The row is marked and not erased, so the other selected indexes still point at their
        // rows. The repeated search at the next Tick builds fresh rows without the mark.
        if (m_Queue.RemoveQueued(m_Rows[index].file.MFileID, m_nServerId))
            m_Rows[index].dropped = true;
    }
    m_bSearchAgain = true;
    return 0;
}

int CRecordFilePage::DeleteFiles(const std::vector<int> &selected)
{
    if (selected.empty())
        return RF_MSG_SELECT;
    // Rows are erased from the highest index down, each index once. For a selection of 2, 5, 2 the
    // order is 5, then 2; erasing 2 first would move row 5 to index 4, and the second 2 would hit
    // another row.
    std::vector<int> order = selected;
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it < 0 || *it >= (int)m_Rows.size())
            continue;
        // A failed send is only logged, and the row leaves the list either way. A later search
        // shows whatever the database still holds.
        if (m_Sender(m_nServerId, m_Rows[*it].file.MFileID) != 0)
            ClientDebugPrint(1, "record files: delete of file %d not sent", m_Rows[*it].file.MFileID);
        m_Rows.erase(m_Rows.begin() + *it);
    }
    return 0;
}

bool CRecordFilePage::ServerAuthority(int *authority) const
{
    ServerDB db = ServerOf(m_nServerId);
    if (!db)
        return false;
    // The account is read with both the local and the server's database. On false *authority is
    // left untouched.
    ServerAccount account;
    NvrRow row;
    if (!ReadServerAccount(m_Local, *db, m_nServerId, &account, &row))
        return false;
    *authority = account.authority;
    return true;
}

bool CRecordFilePage::Tick()
{
    if (!m_bSearched || (!m_bSearchAgain && m_Queue.ChangeCount() == m_nSeenChange))
        return false;
    Research();
    return true;
}

} // namespace clientcore
