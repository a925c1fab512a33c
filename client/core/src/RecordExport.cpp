/*
 * Exports one camera's recordings between two moments as a single batch of the download queue.
 * ReadExportFiles collects the file covering the start, the file covering the end and those in the
 * range, PlanExport turns them into cut items, and StartExport queues the items and keeps the
 * batch's stamp. Progress and Tick then look the batch up by that stamp, where 0 means no export
 * is running. CheckSpan is not called from StartExport, so the span and folder have to be checked
 * before it.
 */
#include "RecordExport.h"

#include <string.h>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "RowList.h"
#include "ServerAccess.h"

namespace clientcore {

bool ReadExportFiles(CMySQLConfig &server, int ipcId, const std::string &start, const std::string &end,
                     ExportFiles *out)
{
    *out = ExportFiles();
    DBReadStatus first = DBReadStatus::Rows, last = DBReadStatus::Rows, within = DBReadStatus::Rows;
    // No covering file is a normal case, for example a gap in the recording. The row is then
    // zeroed, which PlanExport reads as none because its id is below 1, while the separate status
    // tells a failed read from an empty one.
    if (server.DBGetRecordFileCovering(ipcId, start.c_str(), &out->first, &first) != 0)
        out->first = RecordFileDBInfo{};
    if (server.DBGetRecordFileCovering(ipcId, end.c_str(), &out->last, &last) != 0)
        out->last = RecordFileDBInfo{};
    RowList rows;
    server.DBGetRecordFileByDateRange(ipcId, start.c_str(), end.c_str(), 0, rows.list, &within);
    out->within = rows.Rows<RecordFileDBInfo>();
    return first != DBReadStatus::Failed && last != DBReadStatus::Failed && within != DBReadStatus::Failed;
}

std::vector<RecFileForDL> PlanExport(int serverId, const std::string &start, const std::string &end,
                                     const ExportFiles &files)
{
    std::vector<RecFileForDL> out;
    auto add = [&](const RecordFileDBInfo &row, int cut) {
        RecFileForDL item;
        item.serverId = serverId;
        item.row = row;
        item.cutKind = cut;
        item.start = start;
        item.stop = end;
        out.push_back(item);
    };
    const bool first = files.first.MFileID >= 1;
    // When one file covers both ends it must be queued once and cut at both. For 10:05 to 10:20
    // inside one file the plan gets a single DL_CUT_SPAN item instead of a start cut and an end
    // cut of the same file.
    const bool same = first && files.last.MFileID == files.first.MFileID;
    if (first)
        add(files.first, same ? DL_CUT_SPAN : DL_CUT_FROM_START);
    if (files.last.MFileID > 0 && !same)
        add(files.last, DL_CUT_TO_END);
    for (const RecordFileDBInfo &row : files.within)
        add(row, DL_CUT_WHOLE);
    return out;
}

int CRecordExport::CheckSpan(const std::string &start, const std::string &end, const std::string &baseFolder)
{
    // Both texts have one fixed form, so their order is the moments' order.
    if (start > end)
        return EXPORT_MSG_SPAN;
    if (baseFolder.empty())
        return DL_MSG_DIR_ERROR;
    return 0;
}

int CRecordExport::StartExport(int serverId, int ipcId, const std::string &start, const std::string &end)
{
    IServerAccess *access = GetServerAccess();
    ServerDB db = access ? access->GetServerDB(serverId, 0) : ServerDB();
    if (!db)
        return EXPORT_MSG_DB_ERROR;
    IpcDevInfo camera{};
    if (db->DBGetIpcByID(ipcId, &camera) != 0) {
        ClientDebugPrint(1, "export: camera %d of server %d not read", ipcId, serverId);
        return EXPORT_MSG_DB_ERROR;
    }
    // What the record file page or an earlier export still has queued goes.
    m_Queue.ClearQueue();
    ExportFiles files;
    if (!ReadExportFiles(*db, ipcId, start, end, &files))
        return EXPORT_MSG_DB_ERROR;
    std::vector<RecFileForDL> items = PlanExport(serverId, start, end, files);
    if (items.empty())
        return EXPORT_MSG_NO_DATA;
    DownloadBatchSpec spec;
    spec.camera = camera.MIPCName;
    spec.spanStart = start;
    spec.spanStop = end;
    spec.clearQueue = true;
    uint32_t stamp = 0;
    // Count and m_Planned are taken before the call because std::move may leave items empty.
    const int count = (int)items.size();
    m_Planned = items;
    int rc = m_Queue.Enqueue(spec, std::move(items), &stamp);
    if (rc != 0)
        return rc;
    m_nStamp = m_nLastStamp = stamp;
    m_nQueued = count;
    return 0;
}

int CRecordExport::Progress() const
{
    DownloadBatchState batch;
    if (!m_nStamp || !m_Queue.Batch(m_nStamp, &batch))
        return 0;
    return DownloadProgress(batch);
}

int CRecordExport::Tick(int *progress)
{
    *progress = 0;
    DownloadBatchState batch;
    if (!m_nStamp)
        return 0;
    if (!m_Queue.Batch(m_nStamp, &batch)) {
        // The batch is gone: nothing of it can still arrive.
        m_nStamp = 0;
        m_nQueued = 0;
        return DL_MSG_FAIL;
    }
    *progress = DownloadProgress(batch);
    if (!batch.ended)
        return 0;
    // Clearing the stamp makes the end message come out once; the next Tick returns 0.
    // m_nLastStamp keeps its value.
    m_nStamp = 0;
    m_nQueued = 0;
    *progress = 0;
    return batch.endMessage == DL_MSG_SUCCESS ? DL_MSG_SUCCESS : DL_MSG_FAIL;
}

void CRecordExport::Cancel()
{
    if (!m_nStamp)
        return;
    // This empties the queue without naming a batch. With the stamp cleared too, Tick reports no
    // end message for a cancelled export.
    m_Queue.ClearQueue();
    m_nStamp = 0;
    m_nQueued = 0;
}

} // namespace clientcore
