// The recording download queue: batches of server recordings fetched over
// each server's FTP service into a backup folder below the download folder,
// the first and last file of an export cut to its span, and one Info.db line
// per file so the folder imports as a backup.
//
// Producers (the export dialog, the record file page) run on the window
// thread and only call Enqueue / RemoveQueued / ClearQueue and read state.
// The worker (Start .. Stop, one thread of its own) takes one item at a time.
// The queue, the batches and the failure count are guarded by one mutex; no
// FTP or file work is done while it is held. Pages follow the queue by
// ChangeCount() from their timers. The Playback page owns the one queue
// (CPlaybackPage::Downloads()).
#ifndef CLIENTCORE_RECORDDOWNLOAD_H
#define CLIENTCORE_RECORDDOWNLOAD_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

// Cut kinds of an item.
enum DownloadCut {
    DL_CUT_FROM_START = -1,   // keep from the span's start to the file's end
    DL_CUT_WHOLE = 0,         // the whole file
    DL_CUT_TO_END = 1,        // keep from the file's start to the span's end
    DL_CUT_SPAN = 2,          // keep the span's start to its end
};

// Message ids the queue hands to its producers.
enum {
    DL_MSG_DIR_ERROR = 300005,     // "Download directory error!"
    DL_MSG_PATH_ERROR = 600041,    // "Path Error!" / "Path Error_1!"
    DL_MSG_SUCCESS = 680008,       // "Success!"
    DL_MSG_FAIL = 680009,          // "Fail!"
};

// One queued download (RecFileForDL). The producer fills serverId, row (the
// server's qmrecordfile row as read), cutKind, and start/stop for the cut
// kinds that need them; Enqueue fills the rest.
struct RecFileForDL {
    int serverId = 0;
    RecordFileDBInfo row{};      // MFilePath: the server's drive path; MIPCID: set to the batch stamp
    int cutKind = DL_CUT_WHOLE;
    std::string start;           // span start "YYYY-MM-DD HH:MM:SS" (local time)
    std::string stop;            // span end, same form
    // Filled by Enqueue:
    uint32_t stamp = 0;          // the batch's stamp
    std::string remoteFolder;    // ".\TestD" for "D:\rec\x.avi"
    std::string remoteFile;      // ".\\rec\x.avi"
    int cutFrom = -1;            // seconds into the file the kept part starts (-1: its start)
    int cutTo = -1;              // seconds into the file it ends (-1: its end)
};

// What a producer asks for one batch.
struct DownloadBatchSpec {
    std::string camera;          // MIPCName (UTF-8): the folder's first part
    // The header's span ("YYYY-MM-DD HH:MM:SS"); empty: from the first start
    // to the last stop of the batch's files.
    std::string spanStart, spanStop;
    bool clearQueue = false;     // the export discards what is still queued first
};

// The state of one batch as the pages show it.
struct DownloadBatchState {
    uint32_t stamp = 0;
    std::string camera;
    std::string folder;          // the batch folder, a '/' path ending in '/'
    int queued = 0;              // items enqueued
    int fetched = 0;             // downloaded (and cut as asked, or kept uncut)
    int failed = 0;              // not downloaded
    int keptUncut = 0;           // downloaded, the cut failed: the whole file is kept and indexed
    int lineNotWritten = 0;      // downloaded, but its Info.db line could not be written
    int abandoned = 0;           // taken out of the queue unfetched (cleared, removed, five failures)
    bool ended = false;          // every item fetched, failed or abandoned
    int endMessage = 0;          // DL_MSG_SUCCESS or DL_MSG_FAIL once ended
    std::string endText;         // "Success!" or "Fail!" once ended, else ""
};

// A batch's progress in percent: its ended items over its queued ones (100
// for a batch of none).
inline int DownloadProgress(const DownloadBatchState &b)
{
    int over = b.fetched + b.failed + b.abandoned;
    return b.queued <= 0 ? 100 : over * 100 / b.queued;
}

// The FTP account of the servers' FTP service and the transfer's bounds.
struct FtpAccount {
    std::string user;
    std::string password;
    int port = 2121;
    int connectTimeoutSeconds = 10;
    int lowSpeedSeconds = 15;        // a transfer below 1 byte/s for this long fails
};
// The account the program settings name (DESKVIEW_FTP_USER, _PASSWORD, _PORT).
FtpAccount ReadFtpAccount();

// The download queue and its worker.
class CRecordDownload : public QObject {
    Q_OBJECT
public:
    // serverHost: MNvrIP of a server id, false when it has none.
    using ServerHost = std::function<bool(int serverId, std::string *host)>;

    // localDb: the client's own database (MFtpDLDir, qmimport for the stamp
    // rule); serverHost is called on the worker thread.
    CRecordDownload(CMySQLConfig *localDb, ServerHost serverHost, FtpAccount account = ReadFtpAccount(),
                    QObject *parent = nullptr);
    ~CRecordDownload() override;

    // The worker thread: Start sets the run flag and starts it; Stop clears
    // the flag (a transfer in progress ends within a second, leaving no
    // file), joins it and empties the queue. Window thread.
    void Start();
    void Stop();
    bool Running() const;
    // m_bFtpRun: read by the transfer's progress callback.
    const std::atomic<int> &RunFlag() const;

    // ---- producers (window thread) -----------------------------------------------------
    // Makes the batch (a free stamp, its folder, the three header lines of
    // Info.db) and queues its items in order. 0 with *stamp; else the
    // message id: DL_MSG_DIR_ERROR (no usable download folder),
    // DL_MSG_PATH_ERROR (folder or Info.db cannot be made, path too long).
    int Enqueue(const DownloadBatchSpec &spec, std::vector<RecFileForDL> items, uint32_t *stamp);
    // A file of that server (serverId -1: any) is queued.
    bool IsFileQueued(int fileId, int serverId = -1) const;
    // Takes a queued file out unless it is the head of the queue (the next to
    // be fetched); true when it was taken. It counts as abandoned.
    bool RemoveQueued(int fileId, int serverId = -1);
    // Empties the queue; what it held counts as abandoned. The file being
    // fetched is finished by the worker.
    void ClearQueue();
    int QueueLength() const;
    // No item queued and none being fetched (g_bDownloadDone).
    bool Idle() const;
    // Failures in a row, reset by any success; at five the queue is abandoned.
    int FailCount() const;

    // ---- batches ---------------------------------------------------------------------------
    bool Batch(uint32_t stamp, DownloadBatchState *out) const;
    std::vector<DownloadBatchState> Batches() const;
    // Moves on by one on every change of the queue or a batch.
    uint64_t ChangeCount() const;
    // A file of that name lies in one of the camera's batch folders.
    bool IsFileDownloaded(const std::string &camera, const std::string &fileName) const;
    // The download folder (MFtpDLDir read again) as a '/' folder ending in
    // '/', "" when the setting is no usable folder.
    std::string DownloadFolder() const;

signals:
    // A message for the user ("Path Error_1!": DL_MSG_PATH_ERROR), queued
    // from the worker.
    void message(int id, QString text);
    // Something changed (queued from the worker); the counter says what is new.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};

} // namespace clientcore

#endif
