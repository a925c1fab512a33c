/*
 * Downloads recorded files by FTP on a worker thread, grouped in batches that each have a folder
 * with an index file. Enqueue makes the folder and index header, then queues the items; the worker
 * takes them one by one, fetches, optionally cuts, and adds a line to the index. Every item ends
 * as fetched, failed or abandoned, and a batch ends when these add up to the number queued. Queue,
 * batches and counters are shared under one lock, which is not held during transfers and cuts.
 * Changes reach the owner's thread as queued signals.
 */
#include "RecordDownload.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QMetaObject>

#include "AppPaths.h"
#include "BackupIndex.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "ClientSettings.h"
#include "DownloadNames.h"
#include "FtpFetch.h"
#include "RecordNames.h"
#include "RecordPlayer.h"

namespace clientcore {

namespace {

const int kTickMs = 50;
const int kTicksPerPass = 10;      // the queue is looked at every 500 ms
const int kFailuresToAbandon = 5;  // failed files in a row that abandon the queue
const char kIndexName[] = "Info.db";

bool IsFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names of the folder's entries (none when it cannot be read).
std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return names;
    // The dot entries are left out so that callers see only real names.
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

std::string StampSuffix(uint32_t stamp)
{
    // An empty camera name leaves just the stamp part, which then matches the folder of whichever
    // camera was downloaded under that stamp.
    std::string name = BatchFolderName("", stamp);   // "_" + "_YYYYMMDDhhmmss"
    return name.substr(1);
}

} // namespace

struct CRecordDownload::Impl {
    struct Batch {
        DownloadBatchState state;
    };

    CRecordDownload *owner = nullptr;
    CMySQLConfig *localDb = nullptr;
    ServerHost serverHost;
    FtpAccount account;

    // m_hDownloadMutex: the queue, the batches, the failure count and busy.
    mutable std::recursive_mutex lock;
    std::deque<RecFileForDL> queue;
    // Nothing here takes a batch out again, so an ended one can still be queried and its stamp
    // stays taken.
    std::map<uint32_t, Batch> batches;
    // True while an item has left the queue but is still being worked on.
    bool busy = false;
    int failCount = 0;
    // Atomic, so ChangeCount can poll it without taking the lock.
    std::atomic<uint64_t> changes{0};

    // 1 while the worker shall go on. It is also handed to every FTP connection.
    std::atomic<int> run{0};
    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread worker;
    // Worker thread only: one connection per server id.
    std::map<int, std::unique_ptr<CFtpFetch>> connections;

    void Changed()
    {
        // The signal is posted, not called, so this may run on the worker and under the lock: the
        // receivers run later on the owner's thread.
        changes++;
        QMetaObject::invokeMethod(owner, [o = owner] { emit o->changed(); }, Qt::QueuedConnection);
    }
    // Under lock: the batch's end once every item is over.
    void CheckEnd(Batch &b)
    {
        DownloadBatchState &s = b.state;
        // With 3 queued, 2 fetched and 1 failed, the sum reaches 3 and the batch ends. A batch
        // with no items ends at once. The ended flag keeps the first verdict from being replaced.
        if (s.ended || s.fetched + s.failed + s.abandoned < s.queued)
            return;
        s.ended = true;
        // Success needs more than all files: 3 of 3 fetched with one kept uncut still ends as
        // "Fail!".
        bool clean = s.fetched == s.queued && s.keptUncut == 0 && s.lineNotWritten == 0;
        s.endMessage = clean ? DL_MSG_SUCCESS : DL_MSG_FAIL;
        s.endText = clean ? "Success!" : "Fail!";
    }
    // Under lock: the queued items go unfetched.
    void AbandonQueue()
    {
        // The item being worked on is no longer in the queue, so the worker counts that one itself
        // and it is not counted twice.
        for (const RecFileForDL &item : queue) {
            auto b = batches.find(item.stamp);
            if (b != batches.end()) {
                b->second.state.abandoned++;
                CheckEnd(b->second);
            }
        }
        queue.clear();
    }
    Batch *BatchOf(uint32_t stamp)
    {
        // The result points into the map, so the caller must hold the lock for as long as it uses
        // it.
        auto b = batches.find(stamp);
        return b == batches.end() ? nullptr : &b->second;
    }
    bool StampTaken(uint32_t stamp, const std::string &base);
    void Loop();
    int DownloadRecordFile(RecFileForDL &item);
    // 0, or the libcurl code of the last try.
    int Fetch(const RecFileForDL &item, const std::string &host, const std::string &local);
    bool Sleep(int ms)
    {
        std::unique_lock<std::mutex> hold(wakeLock);
        // The condition ends the wait early on a stop; false tells the worker to finish.
        wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return run.load() == 0; });
        return run.load() != 0;
    }
};

CRecordDownload::CRecordDownload(CMySQLConfig *localDb, ServerHost serverHost, FtpAccount account, QObject *parent)
    : QObject(parent), m_p(new Impl)
{
    // No thread runs until Start is called.
    m_p->owner = this;
    m_p->localDb = localDb;
    m_p->serverHost = std::move(serverHost);
    m_p->account = std::move(account);
}

CRecordDownload::~CRecordDownload()
{
    // The worker uses this object's data, so it must be joined before that goes away.
    Stop();
}

void CRecordDownload::Start()
{
    // A second Start while the thread exists does nothing.
    if (m_p->worker.joinable())
        return;
    // Must be set before the thread begins, or the first Sleep in Loop would end it at once.
    m_p->run = 1;
    m_p->worker = std::thread([this] { m_p->Loop(); });
}

void CRecordDownload::Stop()
{
    {
        // Changed under wakeLock so that the stop cannot fall between the worker's test of run and
        // its wait, where the notification would be missed.
        std::lock_guard<std::mutex> hold(m_p->wakeLock);
        m_p->run = 0;
    }
    m_p->wake.notify_all();
    // Joined before the lock is taken below, because the worker needs that lock to finish its
    // item.
    if (m_p->worker.joinable())
        m_p->worker.join();
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    if (!m_p->queue.empty()) {
        // What is still queued counts as abandoned, so those batches end too.
        m_p->AbandonQueue();
        m_p->changes++;
    }
}

bool CRecordDownload::Running() const
{
    return m_p->run.load() != 0;
}

const std::atomic<int> &CRecordDownload::RunFlag() const
{
    return m_p->run;
}

FtpAccount ReadFtpAccount()
{
    ClientStartSettings settings = ReadClientStartSettings();
    FtpAccount a;
    a.user = settings.ftpUser;
    a.password = settings.ftpPassword;
    a.port = settings.ftpPort;
    return a;
}

// ---- producers ------------------------------------------------------------------------------

bool CRecordDownload::Impl::StampTaken(uint32_t stamp, const std::string &base)
{
    {
        // The lock covers only the look in the map; the database and the disk are read without it,
        // so the worker is not held up.
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (batches.count(stamp))
            return true;
    }
    ImportRow row;
    if (localDb && localDb->DBGetImportByDevID((int)stamp, &row) == 0)
        return true;
    // A backup folder of any camera with that stamp.
    const std::string suffix = StampSuffix(stamp);
    // The folder name must be longer than the suffix, and it is joined to base directly, so base
    // has to end with a slash.
    for (const std::string &name : Entries(base))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            IsFolder(base + name))
            return true;
    return false;
}

std::string CRecordDownload::DownloadFolder() const
{
    char value[1024] = {0};
    // An empty result means there is no database or the setting could not be read; Enqueue and
    // IsFileDownloaded both test for it.
    if (!m_p->localDb || m_p->localDb->DBGetParam("MFtpDLDir", value) != 0)
        return std::string();
    return DownloadFolderOf(value);
}

// Returns 0 and sets *stamp, or returns a DL_MSG_ code and leaves *stamp alone. On an error none
// of the new items is queued, though with clearQueue the old queue may already be gone.
int CRecordDownload::Enqueue(const DownloadBatchSpec &spec, std::vector<RecFileForDL> items, uint32_t *stamp)
{
    const std::string base = DownloadFolder();
    if (base.empty()) {
        ClientDebugPrint(1, "download: MFtpDLDir names no usable folder");
        return DL_MSG_DIR_ERROR;
    }
    if (spec.clearQueue)
        ClearQueue();
    // The stamp, the folder and the header are made without the lock: the
    // producers all run on the window thread, the worker makes no batch.
    uint32_t s = (uint32_t)time(nullptr);
    // The stamp starts as the current second and counts up until it is free, so two batches made
    // within one second get s and s + 1.
    while (m_p->StampTaken(s, base))
        s++;
    const std::string folder = base + BatchFolderName(spec.camera, s);
    if (folder.size() > kBatchFolderMax) {
        ClientDebugPrint(1, "download: batch folder %s is too long", folder.c_str());
        return DL_MSG_PATH_ERROR;
    }
    if (!MakeFolderPath(folder, 0755)) {
        ClientDebugPrint(1, "download: cannot make %s: %s", folder.c_str(), strerror(errno));
        return DL_MSG_PATH_ERROR;
    }
    std::string from = spec.spanStart, to = spec.spanStop;
    // Missing ends of the span come from the items: the earliest start and the latest stop. strcmp
    // orders the dates as text, which needs a format that sorts by time.
    if (from.empty() || to.empty()) {
        for (const RecFileForDL &item : items) {
            if (from.empty() || strcmp(item.row.MStartDate, from.c_str()) < 0)
                from = item.row.MStartDate;
            if (to.empty() || strcmp(item.row.MStopDate, to.c_str()) > 0)
                to = item.row.MStopDate;
        }
    }
    const std::string index = folder + "/" + kIndexName;
    // Written before anything is queued, so the worker's lines come after the header.
    if (!AppendIndexText(index, IndexHeaderText(s, from, to, spec.camera))) {
        ClientDebugPrint(1, "download: cannot write %s: %s", index.c_str(), strerror(errno));
        return DL_MSG_PATH_ERROR;
    }
    // Held until all items are in: the worker could otherwise finish the first one while queued is
    // still 1 and end the batch too early.
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    Impl::Batch &b = m_p->batches[s];
    b.state.stamp = s;
    b.state.camera = spec.camera;
    b.state.folder = folder + "/";
    for (RecFileForDL &item : items) {
        item.stamp = s;
        // From here on the record carries the batch stamp in place of its camera id.
        item.row.MIPCID = (int)s;
        item.remoteFolder.clear();
        item.remoteFile.clear();
        RemoteRecordNames(item.row.MFilePath, &item.remoteFolder, &item.remoteFile);
        CutPlan plan;
        bool readable = true;
        item.cutFrom = item.cutTo = -1;
        // This plan only fills cutFrom and cutTo, which stay -1 without a cut; the worker plans
        // again once the file is there.
        if (PlanCut(item.row, item.cutKind, item.start, item.stop, &plan, &readable)) {
            item.cutFrom = plan.from;
            item.cutTo = plan.to;
        }
        m_p->queue.push_back(std::move(item));
        b.state.queued++;
    }
    // Ends a batch that got no items, as no worker step would ever do so.
    m_p->CheckEnd(b);
    *stamp = s;
    m_p->Changed();
    return 0;
}

bool CRecordDownload::IsFileQueued(int fileId, int serverId) const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    // A serverId of -1 matches every server. The file being downloaded right now is not found,
    // since it has left the queue.
    for (const RecFileForDL &item : m_p->queue)
        if (item.row.MFileID == fileId && (serverId == -1 || item.serverId == serverId))
            return true;
    return false;
}

bool CRecordDownload::RemoveQueued(int fileId, int serverId)
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    auto &q = m_p->queue;
    // The search starts at 1, so the item next in line cannot be removed, and a lone queued file
    // gives false.
    for (size_t i = 1; i < q.size(); i++) {
        if (q[i].row.MFileID != fileId || (serverId != -1 && q[i].serverId != serverId))
            continue;
        if (Impl::Batch *b = m_p->BatchOf(q[i].stamp)) {
            // Counted as abandoned, or the batch's sum would never reach the number queued.
            b->state.abandoned++;
            m_p->CheckEnd(*b);
        }
        q.erase(q.begin() + i);
        m_p->Changed();
        return true;
    }
    return false;
}

void CRecordDownload::ClearQueue()
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    if (m_p->queue.empty())
        return;
    // The download in progress goes on; only waiting items are dropped.
    m_p->AbandonQueue();
    m_p->Changed();
}

int CRecordDownload::QueueLength() const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    return (int)m_p->queue.size();
}

bool CRecordDownload::Idle() const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    // Both parts are needed: during the last file the queue is already empty. The worker takes an
    // item and sets busy under one lock, so no moment between them looks idle.
    return m_p->queue.empty() && !m_p->busy;
}

int CRecordDownload::FailCount() const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    // Counts failures since the last successful download, across all batches.
    return m_p->failCount;
}

bool CRecordDownload::Batch(uint32_t stamp, DownloadBatchState *out) const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    Impl::Batch *b = m_p->BatchOf(stamp);
    if (!b)
        return false;
    *out = b->state;
    return true;
}

std::vector<DownloadBatchState> CRecordDownload::Batches() const
{
    std::lock_guard<std::recursive_mutex> hold(m_p->lock);
    std::vector<DownloadBatchState> out;
    for (const auto &b : m_p->batches)
        out.push_back(b.second.state);
    return out;
}

uint64_t CRecordDownload::ChangeCount() const
{
    return m_p->changes.load();
}

bool CRecordDownload::IsFileDownloaded(const std::string &camera, const std::string &fileName) const
{
    const std::string base = DownloadFolder();
    const std::string name = SanitizeNameComponent(fileName);
    if (base.empty() || fileName.empty())
        return false;
    for (const std::string &folder : Entries(base))
        if (IsBatchFolderOf(folder, camera) && IsFile(base + folder + "/" + name))
            return true;
    return false;
}

// ---- the worker --------------------------------------------------------------------------------

void CRecordDownload::Impl::Loop()
{
    int pass = 0;
    while (Sleep(kTickMs)) {
        if (++pass % kTicksPerPass != 0)
            continue;
        // Works through the whole queue without waiting for the next pass; a stop is noticed
        // between files.
        while (run.load()) {
            RecFileForDL item;
            {
                std::lock_guard<std::recursive_mutex> hold(lock);
                if (queue.empty())
                    break;
                item = std::move(queue.front());
                queue.pop_front();
                busy = true;
            }
            // Called without the lock, so the queue can be read and filled while a file is
            // transferred.
            DownloadRecordFile(item);
            {
                std::lock_guard<std::recursive_mutex> hold(lock);
                busy = false;
            }
            Changed();
        }
    }
    // The connections are dropped on the thread that used them.
    connections.clear();
}

int CRecordDownload::Impl::Fetch(const RecFileForDL &item, const std::string &host, const std::string &local)
{
    // The map makes an empty slot for a new server. A server whose address has changed gets a new
    // connection, otherwise the old one is used again.
    std::unique_ptr<CFtpFetch> &c = connections[item.serverId];
    if (!c || c->Host() != host)
        c.reset(new CFtpFetch(host, account, run));
    int rc = c->Get(item.remoteFolder, item.remoteFile, local);
    ClientDebugPrint(1, "playback print1111111: back up error ,error code:%d", rc);
    if (rc != 0 && !c->LastReply().empty())
        ClientDebugPrint(1, "playback print1111111: %s", c->LastReply().c_str());
    // No second try after a stop.
    if (rc == 0 || !run.load())
        return rc;
    // One reconnect and one more try; if the reconnect fails, the code of the first try is
    // returned.
    if (!c->Reconnect()) {
        ClientDebugPrint(1, "playback print333333: ReConnect ftp fail ,error code:%d", rc);
        return rc;
    }
    rc = c->Get(item.remoteFolder, item.remoteFile, local);
    ClientDebugPrint(1, "playback print22222: back up error ,error code:%d", rc);
    if (rc != 0 && !c->LastReply().empty())
        ClientDebugPrint(1, "playback print22222: %s", c->LastReply().c_str());
    return rc;
}

// Brings one item to its end: fetch to a ".part" file, rename, cut if wanted, index line, tally.
// Each way out counts the item exactly once in its batch, if the batch is known. Loop ignores the
// return value.
int CRecordDownload::Impl::DownloadRecordFile(RecFileForDL &item)
{
    std::string folder;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (Batch *b = BatchOf(item.stamp))
            folder = b->state.folder;
    }
    ClientDebugPrint(1, "download %s: remote folder %s, file %s", item.row.MFileName, item.remoteFolder.c_str(),
                     item.remoteFile.c_str());
    RecordFileDBInfo row = item.row;
    // The record's name becomes part of a local path, so it is cleaned first.
    const std::string name = SanitizeNameComponent(std::string(row.MFileName));
    const std::string local = folder + name;
    const std::string part = local + ".part";
    std::string host;
    // Stays -1 when no transfer was tried; libcurl's codes are never negative, so the two can be
    // told apart below.
    int rc = -1;
    if (folder.empty() || item.remoteFolder.empty()) {
        ClientDebugPrint(1, "download %s: no batch folder or no remote path (%s)", row.MFileName, row.MFilePath);
    } else if (part.size() > kDownloadPathMax || name.size() >= sizeof row.MFileName) {
        ClientDebugPrint(1, "download %s: the local path is too long: refused", row.MFileName);
    } else if (!serverHost || !serverHost(item.serverId, &host) || host.empty()) {
        ClientDebugPrint(1, "download %s: server %d has no address", row.MFileName, item.serverId);
    } else {
        rc = Fetch(item, host, part);
    }
    if (rc != 0) {
        unlink(part.c_str());
        std::lock_guard<std::recursive_mutex> hold(lock);
        Batch *b = BatchOf(item.stamp);
        // A transfer broken off by a stop counts as abandoned and leaves the failure count alone.
        // An item refused without a try counts as failed even then.
        if (!run.load() && rc != -1) {
            // Stopped: the file was not fetched, nothing is left of it.
            if (b) {
                b->state.abandoned++;
                CheckEnd(*b);
            }
            return 0;
        }
        failCount++;
        ClientDebugPrint(1, "\nFtpGetFile Error:/n");
        if (b) {
            b->state.failed++;
            CheckEnd(*b);
        }
        // The fifth failure in a row drops the queue of all batches. The count is not reset here,
        // so until a download succeeds, each further failed fetch drops the queue again.
        if (failCount >= kFailuresToAbandon) {
            ClientDebugPrint(1, "download: %d files failed in a row: the queue is abandoned", failCount);
            AbandonQueue();
            return 0;
        }
        return 1;
    }
    // The final name appears only once the file is complete; both names are in the same folder, so
    // nothing is copied.
    if (rename(part.c_str(), local.c_str()) != 0) {
        ClientDebugPrint(1, "download %s: cannot rename %s: %s", row.MFileName, part.c_str(), strerror(errno));
        unlink(part.c_str());
        std::lock_guard<std::recursive_mutex> hold(lock);
        failCount++;
        if (Batch *b = BatchOf(item.stamp)) {
            b->state.failed++;
            CheckEnd(*b);
        }
        return 1;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        failCount = 0;
    }

    // The cut: the whole file is deleted only once the cut file exists.
    snprintf(row.MFileName, sizeof row.MFileName, "%s", name.c_str());
    // stored is the path that goes into the index: the cut file if the cut works, otherwise the
    // whole file.
    std::string stored = local;
    bool uncut = false;
    CutPlan plan;
    bool readable = true;
    // false with readable still true means that no cut is wanted, so the whole file is the right
    // result and is not counted as uncut.
    if (PlanCut(row, item.cutKind, item.start, item.stop, &plan, &readable)) {
        const std::string target = folder + plan.row.MFileName;
        // If the cut would have the same name as its source, it is written beside it as ".cut.avi"
        // and renamed afterwards, so the source is not overwritten while it is being read.
        const std::string dest = target == local ? local + ".cut.avi" : target;
        camlink::CRecordPlayer player;
        if (player.FileCut(local.c_str(), dest.c_str(), plan.from, plan.to) == 0 &&
            (dest == target || rename(dest.c_str(), target.c_str()) == 0)) {
            // With equal names, the rename has already replaced the whole file, and an unlink here
            // would delete the cut.
            if (target != local)
                unlink(local.c_str());
            row = plan.row;
            stored = target;
        } else {
            // dest never equals local, so this removes only a partial cut and the whole file
            // remains.
            unlink(dest.c_str());
            ClientDebugPrint(1, "download %s: the cut %d..%d failed: the whole file is kept", name.c_str(),
                             plan.from, plan.to);
            uncut = true;
        }
    } else if (!readable) {
        ClientDebugPrint(1, "download %s: the cut (kind %d) cannot be planned: the whole file is kept",
                         name.c_str(), item.cutKind);
        uncut = true;
    }

    const std::string index = folder + kIndexName;
    bool written = AppendIndexText(index, IndexRecordText(row, stored, item.stamp));
    if (written) {
        ClientDebugPrint(1, "\nFtpGetFile Success!/n");
    } else {
        ClientDebugPrint(1, "download %s: cannot write %s: %s", name.c_str(), index.c_str(), strerror(errno));
        // Posted to the owner's thread, as this code runs on the worker.
        QMetaObject::invokeMethod(
            owner, [o = owner] { emit o->message(DL_MSG_PATH_ERROR, QStringLiteral("Path Error_1!")); },
            Qt::QueuedConnection);
    }
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (Batch *b = BatchOf(item.stamp)) {
        // The file counts as fetched even when it is uncut or has no index line; the two extra
        // tallies then make the batch end as "Fail!".
        b->state.fetched++;
        if (uncut)
            b->state.keptUncut++;
        if (!written)
            b->state.lineNotWritten++;
        CheckEnd(*b);
    }
    return 1;
}

} // namespace clientcore
