// The recording export ("Backup Setting") without its window: which of a
// server camera's recordings a time span needs and how each is cut, the
// export's start (the reads, the batch with its Info.db header, the queue),
// and its progress and end, read from the export's own batch.
//
// A span [start, end] of one camera is covered by
//   S  the file that starts before the start and stops after it: cut from
//      the start on (-1), or to the span (2) when it also holds the end;
//   E  the file that starts before the end and stops after it, not S: cut up
//      to the end (1);
//   L  the files that lie wholly within the span, whole (0), in start order;
// queued S, E, then L. A file that starts exactly at the start is no S: it
// lies in L when it stops within the span, else it is E.
#ifndef CLIENTCORE_RECORDEXPORT_H
#define CLIENTCORE_RECORDEXPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "DBRecords.h"
#include "RecordDownload.h"

namespace clientcore {

class CMySQLConfig;

// Message ids of the export besides the queue's.
enum {
    EXPORT_MSG_SPAN = 600023,       // "End date must occur after start date!"
    EXPORT_MSG_DB_ERROR = 600044,   // "DataBase Error!"
    EXPORT_MSG_NO_DATA = 600040,    // "Fail! No data to backup..."
    EXPORT_MSG_CANCEL = 610013,     // "Are you sure to cancel downloading?"
};

// The recordings that cover a span, as read from the server.
struct ExportFiles {
    RecordFileDBInfo first{};            // S (MFileID 0: none)
    RecordFileDBInfo last{};             // E (MFileID 0: none)
    std::vector<RecordFileDBInfo> within;  // L
};

// Reads S, E and L of a camera from a server's database; false when a read
// failed (a read that finds nothing is no failure).
bool ReadExportFiles(CMySQLConfig &server, int ipcId, const std::string &start, const std::string &end,
                     ExportFiles *out);

// The queue's items for the span, in queue order, each with its cut kind and
// the span's two moments.
std::vector<RecFileForDL> PlanExport(int serverId, const std::string &start, const std::string &end,
                                     const ExportFiles &files);

class CRecordExport {
public:
    explicit CRecordExport(CRecordDownload &queue) : m_Queue(queue) {}

    // "Backup"'s checks of the span ("YYYY-MM-DD HH:MM:SS" each, equal
    // moments accepted) and the base folder shown: 0, EXPORT_MSG_SPAN or
    // DL_MSG_DIR_ERROR.
    static int CheckSpan(const std::string &start, const std::string &end, const std::string &baseFolder);

    // The export of one camera of one server: discards what is still queued,
    // reads the span's files, makes the batch and queues them. 0 when it
    // runs; else the message id (EXPORT_MSG_DB_ERROR, EXPORT_MSG_NO_DATA,
    // DL_MSG_DIR_ERROR, DL_MSG_PATH_ERROR) and nothing is queued.
    int StartExport(int serverId, int ipcId, const std::string &start, const std::string &end);

    bool Running() const { return m_nStamp != 0; }
    // The running (or last) export's batch stamp and queued items.
    uint32_t Stamp() const { return m_nLastStamp; }
    int Queued() const { return m_nQueued; }
    const std::vector<RecFileForDL> &Planned() const { return m_Planned; }
    // The progress in percent of the running export (0 when none runs).
    int Progress() const;
    // The timer's look: *progress as the bar shows it; 0 while the export
    // runs, DL_MSG_SUCCESS or DL_MSG_FAIL when it has just ended (the export
    // is idle again and the bar back at 0).
    int Tick(int *progress);
    // Closing while it runs: the queue is emptied (a file being fetched is
    // finished by the worker) and the export is idle.
    void Cancel();

private:
    CRecordDownload &m_Queue;
    uint32_t m_nStamp = 0;        // the running export's batch, 0 when idle
    uint32_t m_nLastStamp = 0;
    int m_nQueued = 0;
    std::vector<RecFileForDL> m_Planned;
};

} // namespace clientcore

#endif
