/*
 * Runs the playback page: it lays out panes, gives them the cameras and backups checked in the
 * tree, reads a day's recordings into one time bar row per pane and marks the days of a month that
 * have any. Init must come first, as it builds the tree and panes and starts the threads; Close
 * stops and joins these before it takes the panes and cameras away. A search may change the layout
 * through PositionControls, which then calls the search again. Layout and search work under the
 * recursive m_ViewLock, while month requests, their results and the threads' sleep share
 * m_MonthLock.
 */
#include "CPlaybackPage.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <QMetaObject>

#include "BackupImport.h"
#include "CCameraCtrl.h"
#include "CMySQLConfig.h"
#include "CPlaybackSource.h"
#include "ClientDebugPrint.h"
#include "DownloadNames.h"
#include "DriveMap.h"
#include "StreamUrls.h"

namespace clientcore {

namespace {

// An idle month thread finds a new request within about this time, since RequestMonthSearch sets
// its flag without waking it.
const int kMonthTickMs = 300;
const int kCheckTickMs = 50;

void LogLine(const char *text)
{
    ClientDebugPrint(1, "%s", text);
}

// Every level of a '/' path that does not exist yet; false when one cannot be made.
bool MakeFolders(const std::string &path)
{
    // The loop stops at each '/' and at the end of the text: "/a/b" is tried as "/a" and then
    // "/a/b". Starting at 1 keeps a leading slash from giving an empty prefix.
    for (size_t p = 1; p <= path.size(); p++) {
        if (p < path.size() && path[p] != '/')
            continue;
        std::string prefix = path.substr(0, p);
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // EEXIST is accepted because another process may make the folder between the stat and the
        // mkdir.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

// The source is held by reference, also inside the address callback, so it must outlive this page.
// The local database may be null; the folder and backup methods test for that. No thread runs
// until Init.
CPlaybackPage::CPlaybackPage(CPlaybackSource &source, CMySQLConfig *localDb, QObject *parent)
    : QObject(parent), m_Source(source), m_pLocalDb(localDb), m_Tree(source, this)
{
    // The worker asks for a server's address: the one its database handle connects to.
    m_pDownload.reset(new CRecordDownload(localDb, [&source](int serverId, std::string *host) {
        NvrRow row;
        return source.PlayServer(serverId, &row, host);
    }));
}

CPlaybackPage::~CPlaybackPage()
{
    Close();
}

void CPlaybackPage::Init(const std::string &programFolder, const std::string &localRootText)
{
    PrepareDownloadFolder(programFolder);
    m_Tree.Build(localRootText);
    // The panes exist before the threads start. The 0 asks for no new search, as no date has been
    // chosen yet.
    PositionControls(0);
    {
        std::lock_guard<std::mutex> lock(m_MonthLock);
        m_bMonthRequest = false;
        m_nMonthType = m_nMonthYear = m_nMonth = m_nMonthDays = 0;
        memset(m_szMonthMarks, 0, sizeof m_szMonthMarks);
        m_MonthCameras.clear();
    }
    // Both flags are raised before the threads are created, because each loop tests its flag first
    // and would otherwise end at once.
    m_bMonthRun = 1;
    m_bCheckRun = 1;
    m_pDownload->Start();
    if (m_bCheckThread)
        m_pCheckThread = cv_thread_create(0, CheckThread, this);
    m_pMonthThread = cv_thread_create(0, MonthThread, this);
    emit treeChanged();
}

void CPlaybackPage::Close()
{
    // Closing is final: Init does not clear this mark. The destructor calls Close again, and after
    // an explicit close that second call stops here.
    if (m_bClosed)
        return;
    m_bClosed = true;
    {
        // The flags change under the lock the threads wait with. Without it, a thread that had
        // just tested its flag and was about to sleep could miss the notification.
        std::lock_guard<std::mutex> lock(m_MonthLock);
        m_bMonthRun = 0;
        m_bCheckRun = 0;
    }
    m_MonthWake.notify_all();
    // The download worker and both threads are finished before the panes and cameras are taken
    // apart below, since the threads work on this object.
    m_pDownload->Stop();
    for (cv_thread_t **t : {&m_pMonthThread, &m_pCheckThread}) {
        if (*t) {
            cv_thread_join(*t);
            cv_free(*t);
            *t = nullptr;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        DestroyViews(false);
        m_PlayViewList.clear();
        m_Panes.clear();
    }
    // Opens in progress give up at once; then every camera goes.
    if (m_pCameras)
        for (int id = 0; id < PLAYBACK_MAX_PANES; id++)
            if (m_Cameras[id].exists)
                m_pCameras->SetClosing(id, true);
    // The openers are joined before any camera is closed or deleted, so none is left working on a
    // camera that is gone. All cameras were marked as closing first, so the openers can give up
    // side by side and not one after another.
    for (PlayCameraState &c : m_Cameras)
        JoinOpener(c);
    if (m_pCameras)
        for (int id = 0; id < PLAYBACK_MAX_PANES; id++)
            if (m_Cameras[id].exists) {
                m_pCameras->Close(id);
                m_pCameras->Delete(id);
                m_Cameras[id].exists = false;
            }
    m_CloseIdList.clear();
    for (TimeBarRow &r : m_Rows)
        r = TimeBarRow();
}

bool CPlaybackPage::ThreadsRunning() const
{
    return m_pMonthThread || m_pCheckThread || m_pDownload->Running();
}

// Returns false once the flag is cleared, which ends a loop written as while (Sleep(...)). A
// notification that comes for another reason does not cut the wait short, because the predicate
// looks at the flag alone.
bool CPlaybackPage::Sleep(int ms, const std::atomic<int> &flag)
{
    std::unique_lock<std::mutex> lock(m_MonthLock);
    m_MonthWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !flag.load(); });
    return flag.load() != 0;
}

void *CPlaybackPage::CheckThread(void *context)
{
    CPlaybackPage *page = (CPlaybackPage *)context;
    // Absolute 50 ms ticks; a URL that comes wakes it between them.
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckTickMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(page->m_MonthLock);
            page->m_MonthWake.wait_until(lock, next, [page] { return !page->m_bCheckRun || page->m_bWake; });
        }
        if (!page->m_bCheckRun)
            break;
        const auto now = std::chrono::steady_clock::now();
        // A wake before the tick is due leaves next as it is, so extra passes do not shift the
        // rhythm.
        if (now >= next) {
            next += std::chrono::milliseconds(kCheckTickMs);
            // A lag of more than a second is dropped. If the tick due at 50 ms is reached at 3000
            // ms, next would become 100; it is set to 3050, where otherwise dozens of overdue
            // passes would follow without a pause. A shorter lag is caught up by such passes.
            if (now > next + std::chrono::seconds(1))
                next = now + std::chrono::milliseconds(kCheckTickMs);
        }
        page->CheckPass();
    }
    ClientDebugPrint(1, "==========CheckConnect end==========");
    return nullptr;
}

// ---- the download folder ------------------------------------------------------------------

DownloadFolderResult CPlaybackPage::PrepareDownloadFolder(const std::string &programFolder)
{
    char value[256] = {0};
    if (m_pLocalDb) {
        // A setting that is absent, empty or "0" counts as not chosen, and a default is written to
        // the database.
        if (m_pLocalDb->DBGetParam("MFtpDLDir", value) != 0 || value[0] == 0 || strcmp(value, "0") == 0) {
            std::string drive = LocalToDrivePath(programFolder);
            // The default goes on the drive the program folder maps to, or on C when that path has
            // no drive letter.
            char letter = drive.size() >= 2 && drive[1] == ':' ? drive[0] : 'C';
            char folder[64];
            snprintf(folder, sizeof folder, "%c:\\ORV Client\\Playback\\", letter);
            m_pLocalDb->DBSetParam("MFtpDLDir", folder);
        }
        // The setting is read back so that the page uses what the database holds. Clearing the
        // buffer first keeps the earlier value from standing in for a read that fails.
        value[0] = 0;
        m_pLocalDb->DBGetParam("MFtpDLDir", value);
    }
    m_szFtpDLDir = value;
    const bool drive = m_szFtpDLDir.size() >= 2 && m_szFtpDLDir[1] == ':';
    std::string local = DownloadFolderOf(m_szFtpDLDir);
    if (!drive && local.empty())
        return DownloadFolderResult::Failed;
    // Nothing is made for a drive that is not mounted. Folders created under an empty mount point
    // would land on the disk beneath it and be hidden once the drive is mounted.
    if (drive && (local.empty() || !DriveIsWritable(m_szFtpDLDir[0]))) {
        ClientDebugPrint(1, "download folder %s: drive %c: is not mapped or not mounted; not made", value,
                         m_szFtpDLDir[0]);
        return DownloadFolderResult::Unmapped;
    }
    // Trailing slashes are cut, but a lone "/" is kept.
    while (local.size() > 1 && local.back() == '/')
        local.pop_back();
    struct stat st;
    if (stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return DownloadFolderResult::Ready;
    if (!MakeFolders(local)) {
        ClientDebugPrint(1, "download folder %s: cannot make %s: %s", value, local.c_str(), strerror(errno));
        return DownloadFolderResult::Failed;
    }
    return DownloadFolderResult::Created;
}

// ---- backups --------------------------------------------------------------------------------

int CPlaybackPage::ImportBackup(const std::string &folder)
{
    if (!m_pLocalDb)
        return -1;
    int rc = ImportBackupFolder(*m_pLocalDb, folder);
    // Any result except a missing index rebuilds the local part of the tree, so codes other than
    // plain success refresh it too.
    if (rc != kImportNoIndex) {
        m_Tree.RebuildLocalFiles();
        emit treeChanged();
    }
    return rc;
}

bool CPlaybackPage::DeleteBackup(int importId)
{
    // The row is read before anything is deleted, because its MDevID is needed to find the panes
    // and the file records. An unknown id returns false with nothing changed.
    ImportRow row;
    if (!m_pLocalDb || m_pLocalDb->DBGetImportByID(importId, &row) != 0)
        return false;
    // Only the panes that play this backup's files: a server camera may have the same number.
    bool any = false;
    // StopPlay removes the pane from m_PlayViewList, so the loop runs over a copy.
    std::vector<PlayPane *> views = m_PlayViewList;
    for (PlayPane *p : views)
        if (p->m_nPlayMode != 0 && p->m_nIpcID == row.MDevID) {
            StopPlay(p);
            any = true;
        }
    if (any) {
        emit panesChanged();
        emit rowsChanged();
    }
    m_pLocalDb->DBDeleteImportByID(importId);
    m_pLocalDb->DBDeleteRecordFileByIpcID(row.MDevID);
    m_Tree.RebuildLocalFiles();
    emit treeChanged();
    return true;
}

std::string CPlaybackPage::BackupFolder(int importId)
{
    ImportRow row;
    if (!m_pLocalDb || m_pLocalDb->DBGetImportByID(importId, &row) != 0)
        return std::string();
    std::string path = row.MImpPath;
    // Only a path with a drive letter is translated; a local path is returned as stored.
    if (path.size() >= 2 && path[1] == ':')
        path = DriveToLocalPath(path);
    return path;
}

// ---- panes ----------------------------------------------------------------------------------

std::string CPlaybackPage::RowLabel(const std::string &paneText, int index)
{
    char text[300];
    // The number is padded to two places, so "Pane" with index 0 gives "Pane 1" and with index 9
    // "Pane10". Longer texts are cut to 299 characters.
    snprintf(text, sizeof text, "%s%2d", paneText.c_str(), index + 1);
    return text;
}

PlayPane *CPlaybackPage::NewPane()
{
    // m_Panes owns the panes, and the other lists hold plain pointers. Each pane is allocated on
    // its own, so its address stays the same when this vector grows.
    m_Panes.push_back(std::make_unique<PlayPane>());
    return m_Panes.back().get();
}

// The signal goes out first, while the pane still exists, so that directly connected receivers can
// let go of it. The pane then leaves the current view and both lists before m_Panes frees it; the
// pointer must not be used after this call.
void CPlaybackPage::DeletePane(PlayPane *pane)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    emit paneGone(pane);
    if (m_pCurView == pane)
        m_pCurView = nullptr;
    m_PlayViewList.erase(std::remove(m_PlayViewList.begin(), m_PlayViewList.end(), pane), m_PlayViewList.end());
    m_ViewList.erase(std::remove(m_ViewList.begin(), m_ViewList.end(), pane), m_ViewList.end());
    m_Panes.erase(std::remove_if(m_Panes.begin(), m_Panes.end(),
                                 [pane](const std::unique_ptr<PlayPane> &p) { return p.get() == pane; }),
                  m_Panes.end());
}

void CPlaybackPage::SwapRows(int a, int b)
{
    // Indexes outside the table are ignored, so a pane that has no place yet may be passed with
    // its negative index.
    if (a < 0 || b < 0 || a >= PLAYBACK_MAX_PANES || b >= PLAYBACK_MAX_PANES || a == b)
        return;
    std::swap(m_Rows[a], m_Rows[b]);
}

// With keepPlaying, a pane that has a camera leaves the layout but stays alive in m_PlayViewList,
// where PositionControls can find it again. Without it, the panes outside the layout are deleted
// as well. The loops walk copies because DeletePane erases from both lists.
void CPlaybackPage::DestroyViews(bool keepPlaying)
{
    std::vector<PlayPane *> views = m_ViewList;
    for (PlayPane *p : views) {
        if (keepPlaying && p->m_nIpcID >= 1)
            continue;
        StopPlay(p);
        DeletePane(p);
    }
    m_ViewList.clear();
    if (!keepPlaying) {
        std::vector<PlayPane *> kept = m_PlayViewList;
        for (PlayPane *p : kept)
            DeletePane(p);
    }
}

// Builds the layout anew for m_nPaneCount. Idle panes are deleted, and each slot is then filled by
// a pane that has that slot for this count, else by one with no valid slot for it, else by a new
// pane. A pane whose slot is a different valid one is left for that slot's turn.
void CPlaybackPage::PositionControls(int searchAgain)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    DestroyViews(true);
    m_nCurViewIndex = 0;
    const int n = std::max(0, std::min(m_nPaneCount, PLAYBACK_MAX_PANES));
    // m_bInUse marks the panes already placed in this run, so it has to be cleared for all of them
    // before the first slot is filled.
    for (PlayPane *p : m_PlayViewList)
        p->m_bInUse = false;
    std::vector<PlayPane *> placed;
    for (int i = 0; i < n; i++) {
        PlayPane *pane = nullptr;
        // The test for !pane stands in for a break: the first match wins and later ones are passed
        // over.
        for (PlayPane *p : m_PlayViewList)
            if (!pane && !p->m_bInUse && p->layoutSlots.GetLayoutSlot(n) == i)
                pane = p;
        for (PlayPane *p : m_PlayViewList) {
            int slot = p->layoutSlots.GetLayoutSlot(n);
            if (!pane && !p->m_bInUse && (slot >= n || slot < 0))
                pane = p;
        }
        if (!pane)
            pane = NewPane();
        const int prev = pane->m_nViewIndex;
        // Example: a pane with index 2 is placed in slot 0. Rows 0 and 2 change places, and the
        // pane that had index 0 now gets 2, so both still point at their own recordings.
        if (prev >= 0 && prev < PLAYBACK_MAX_PANES && prev != i) {
            // The row travels with its pane.
            SwapRows(prev, i);
            for (PlayPane *other : m_PlayViewList)
                if (other != pane && other->m_nViewIndex == i)
                    other->m_nViewIndex = prev;
        }
        pane->m_nViewIndex = i;
        pane->m_bInUse = true;
        // A pane that has a play id but whose picture was stopped is marked as running again now
        // that it has a slot.
        if (pane->m_bVideoStopped && pane->m_nPlayID >= 0) {
            pane->m_bVideoStopped = false;
            m_Calls.push_back("StartPlay " + std::to_string(i));
        }
        bool duplicate = false;
        // A pane whose play id is already shown by an earlier slot is left out of m_ViewList, so
        // one stream does not appear there twice.
        for (PlayPane *q : placed)
            duplicate = duplicate || (pane->m_nIpcID >= 1 && pane->m_nPlayID >= 0 && q->m_nPlayID == pane->m_nPlayID);
        if (!duplicate)
            m_ViewList.push_back(pane);
        placed.push_back(pane);
    }
    // Rows beyond the new pane count are emptied, or they would keep the recordings of a larger
    // layout.
    for (int r = n; r < PLAYBACK_MAX_PANES; r++)
        m_Rows[r] = TimeBarRow();
    m_pCurView = GetViewByPaneIndex(0);
    emit panesChanged();
    // The 1 tells the search to leave the layout alone, so it does not come back here. Without a
    // new search, the rows of panes that have a camera are read again for the last date.
    if (searchAgain)
        SearchRecordFiles(m_nSearchType, m_szSearchDateW, 1);
    else if (!m_szSearchDateW.empty())
        ResearchViews(m_szSearchDateW, m_nSearchType);
    emit rowsChanged();
}

void CPlaybackPage::StopPlay(PlayPane *pane)
{
    // A pane without a play id has nothing to stop, so calling this twice is harmless.
    if (!pane || pane->m_nPlayID < 0)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    m_Calls.push_back("StopPlay " + std::to_string(pane->m_nViewIndex));
    pane->clock.Reset();
    pane->speedLevel = 4;
    pane->m_bPlaying = false;
    if (pane->tile) {
        // File playback is stopped while the tile is still attached, and the detach follows.
        if (pane->m_nPlayMode == 1)
            pane->tile->StopPlayFile();
        pane->tile->DetachCamera();
    }
    pane->fileLoaded = false;
    pane->m_bCameraOpen = false;
    pane->paused = pane->openNow = false;
    // The stop request to the server, the camera queued for closing.
    ReleasePlayID(pane->m_nPlayID);
    // The row is cleared by the pane's slot index, which this method leaves as it is; the play id
    // had to be released above, before it is set to -1.
    if (pane->m_nViewIndex >= 0 && pane->m_nViewIndex < PLAYBACK_MAX_PANES)
        m_Rows[pane->m_nViewIndex] = TimeBarRow();
    pane->m_nIpcID = 0;
    pane->m_nPlayMode = 0;
    pane->m_nNvrID = 0;
    pane->m_nPlayID = -1;
    pane->m_szPlayUrl.clear();
    pane->m_bPlaying = false;
    pane->m_bVideoStopped = true;
    pane->m_bInUse = false;
    pane->title.clear();
    pane->layoutSlots.Reset();
    // The pane leaves only the play list. It stays in m_ViewList at its slot, empty and ready for
    // the next search. Code that loops over m_PlayViewList and calls StopPlay therefore has to
    // walk a copy.
    m_PlayViewList.erase(std::remove(m_PlayViewList.begin(), m_PlayViewList.end(), pane), m_PlayViewList.end());
}

void CPlaybackPage::BindTile(PlayPane *pane, CCameraCtrl *tile)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    // Binding the same tile again must not detach the picture it is showing.
    if (pane->tile == tile)
        return;
    if (pane->tile)
        pane->tile->DetachCamera();
    pane->tile = tile;
    // A pane that plays already shows its camera in the new tile.
    const int id = pane->m_nPlayID;
    // Only a server camera that is open and not about to close is attached here. A null tile
    // simply unbinds the pane.
    if (tile && m_pCameras && pane->m_nPlayMode == 0 && pane->m_bCameraOpen && id >= 0 && id < PLAYBACK_MAX_PANES &&
        m_Cameras[id].exists && !m_Cameras[id].closing) {
        if (ITileCamera *camera = m_pCameras->Get(id)) {
            tile->AttachCamera(EMPTY_STREAM_URL, camera, 0);
            tile->StartVideo(1, 0);
        }
    }
}

void CPlaybackPage::SetCurrentView(PlayPane *pane)
{
    if (pane == m_pCurView)
        return;
    // The new pane is stored before either signal is sent, so a receiver that redraws the former
    // pane already sees that it is no longer current.
    PlayPane *previous = m_pCurView;
    m_pCurView = pane;
    if (previous)
        emit paneChanged(previous->m_nViewIndex);
    if (pane)
        emit paneChanged(pane->m_nViewIndex);
}

bool CPlaybackPage::ToggleMaximizeView(PlayPane *pane)
{
    // Maximising needs more than one pane and a pane with a play id. The pane is made current
    // first, because SetActive takes m_pCurView to be the one that fills the page.
    if (!pane || m_nPaneCount <= 1 || pane->m_nPlayID < 0)
        return false;
    SetCurrentView(pane);
    m_bMaxView = !m_bMaxView;
    emit panesChanged();
    return true;
}

bool CPlaybackPage::SwapViews(PlayPane *a, PlayPane *b)
{
    // At least one of the two must have a camera, as swapping two empty panes would change nothing
    // visible.
    if (!a || !b || a == b || (a->m_nIpcID < 1 && b->m_nIpcID < 1))
        return false;
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    const int ia = a->m_nViewIndex, ib = b->m_nViewIndex;
    // Rows, remembered slots and indexes all change together. If panes 0 and 3 are swapped, row 0
    // moves to 3 with its pane, and the new places are recorded for the present pane count, which
    // is what PositionControls looks up.
    SwapRows(ia, ib);
    a->layoutSlots.SetLayoutSlot(m_nPaneCount, ia, false);
    a->layoutSlots.SetLayoutSlot(m_nPaneCount, ib, true);
    b->layoutSlots.SetLayoutSlot(m_nPaneCount, ib, false);
    b->layoutSlots.SetLayoutSlot(m_nPaneCount, ia, true);
    a->m_nViewIndex = ib;
    b->m_nViewIndex = ia;
    emit panesChanged();
    emit rowsChanged();
    return true;
}

void CPlaybackPage::RemoveAllViews()
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    std::vector<PlayPane *> views = m_ViewList;
    for (PlayPane *p : views)
        StopPlay(p);
    // The stopped panes keep their slots, so the first one can become the current view at once.
    m_pCurView = GetViewByPaneIndex(0);
    emit panesChanged();
    emit rowsChanged();
}

// A negative server id stops the number wherever it plays, backups included. Otherwise only panes
// with a camera of that server match, because two servers may use the same camera number.
void CPlaybackPage::StopPlayOfIpc(int ipcId, int serverId)
{
    std::vector<PlayPane *> views = m_PlayViewList;
    bool any = false;
    // The loop walks a copy, since StopPlay takes panes out of the original list.
    for (PlayPane *p : views)
        if (p->m_nIpcID == ipcId && (serverId < 0 || (p->m_nPlayMode == 0 && p->m_nNvrID == serverId))) {
            StopPlay(p);
            any = true;
        }
    if (any) {
        emit panesChanged();
        emit rowsChanged();
    }
}

void CPlaybackPage::StopAllPlay()
{
    ControlAll(2);
}

PlayPane *CPlaybackPage::GetViewByPaneIndex(int index) const
{
    for (PlayPane *p : m_ViewList)
        if (p->m_nViewIndex == index)
            return p;
    return nullptr;
}

PlayPane *CPlaybackPage::GetViewByPlayViewIndex(int playId) const
{
    for (PlayPane *p : m_ViewList)
        if (p->m_nPlayID == playId)
            return p;
    ClientDebugPrint(1, "Index:%d.Get View NULL.--GetViewByPlayViewIndex", playId);
    return nullptr;
}

// Unlike the lookups by index or play id, this one goes through m_PlayViewList, so it can return a
// pane that is not in the present layout.
PlayPane *CPlaybackPage::GetViewByIpcID(int ipcId) const
{
    for (PlayPane *p : m_PlayViewList)
        if (p->m_nIpcID == ipcId)
            return p;
    return nullptr;
}

bool CPlaybackPage::IsPlayIdUsed(int playId) const
{
    for (PlayPane *p : m_ViewList)
        if (p->m_nPlayID == playId)
            return true;
    return false;
}

void CPlaybackPage::SetActive(bool active)
{
    m_bActive = active;
    for (PlayPane *p : m_ViewList) {
        if (p->m_nIpcID < 1 || p->m_nPlayID < 0)
            continue;
        // While one pane fills the page, only that one is started again. On leaving, no pane is
        // skipped for this reason.
        if (active && m_bMaxView && p != m_pCurView)
            continue;
        const std::string at = " " + std::to_string(p->m_nViewIndex);
        if (p->m_nPlayMode == 1) {
            m_Calls.push_back((active ? "ResumeFile" : "PauseFile") + at);
            if (p->tile)
                active ? p->tile->ResumePlayFile() : p->tile->PausePlayFile();
        } else if (active && p->m_bVideoStopped) {
            // The flag records what has been done, so a repeated call does not start or stop a
            // server camera twice. File panes have no such check and are told each time.
            p->m_bVideoStopped = false;
            m_Calls.push_back("StartPlay" + at);
            if (p->tile)
                p->tile->StartVideo(1, 0);
        } else if (!active && !p->m_bVideoStopped) {
            p->m_bVideoStopped = true;
            m_Calls.push_back("StopVideo" + at);
            if (p->tile)
                p->tile->StopVideo(1, 0);
        }
    }
}

// ---- the day search -------------------------------------------------------------------------

void CPlaybackPage::SearchRow(int serverId, int ipcId, int row, const std::string &date, int fileType,
                              const std::string &backupFolder)
{
    // The row index equals the pane's slot, so a pane without a valid place is ignored.
    if (row < 0 || row >= PLAYBACK_MAX_PANES)
        return;
    TimeBarRow &r = m_Rows[row];
    // The old segments go before the read, so a failed read cannot leave another day's recordings
    // on display.
    r.segments.clear();
    r.hasList = true;
    r.failed = false;
    std::vector<RecordFileDBInfo> rows;
    if (m_Source.RecordsOfDay(serverId, ipcId, date, RecordTypeOfFileType(fileType), &rows) ==
        DBReadStatus::Failed) {
        // An empty row would look like a day without recordings.
        r.failed = true;
        return;
    }
    for (const RecordFileDBInfo &db : rows) {
        RecordFileInfo info;
        info.fileId = (uint32_t)db.MFileID;
        info.name = db.MFileName;
        // Server id 0 stands for local backups, whose path is put together from the backup folder
        // and the file name: "D:\bak" and "a.mp4" give "D:\bak\a.mp4". A folder that already ends
        // in a separator gets no second one. Server records bring their own path.
        if (serverId == 0) {
            info.path = backupFolder;
            if (!info.path.empty() && info.path.back() != '\\' && info.path.back() != '/')
                info.path += '\\';
            info.path += db.MFileName;
        } else {
            info.path = db.MFilePath;
        }
        // The start, type and length shown on the time bar come from the file name and not from
        // columns of the database row.
        ReadRecordFileName(info.name, &info.start, &info.recordType, &info.duration);
        r.segments.push_back(info);
    }
}

int CPlaybackPage::ResearchViews(const std::string &date, int fileType)
{
    // Becomes 1 as soon as one pane's row has been read, even if that read failed; the row's own
    // failed mark tells.
    int read = 0;
    for (PlayPane *p : m_ViewList) {
        if (p->m_nIpcID <= 0)
            continue;
        if (p->m_nPlayMode == 1) {
            ImportRow imp;
            m_Source.ImportByDevID(p->m_nIpcID, &imp);
            SearchRow(0, p->m_nIpcID, p->m_nViewIndex, date, fileType, imp.MImpPath);
        } else {
            if (!m_Source.HasServerDB(p->m_nNvrID, true))
                break;
            SearchRow(p->m_nNvrID, p->m_nIpcID, p->m_nViewIndex, date, fileType, std::string());
        }
        read = 1;
    }
    emit rowsChanged();
    return read;
}

void CPlaybackPage::SearchRecordFiles(int fileType, const std::string &date, int noLayout)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    // Type and date are stored before the layout is touched, because PositionControls starts the
    // repeated search from these members.
    m_nSearchType = fileType;
    m_szSearchDateW = date;
    const int n = m_Tree.GetCheckedCount();
    if (noLayout == 0 && !m_bSyncMode) {
        int chosen = ChooseLayout(n, m_nPaneCount);
        if (chosen != m_nPaneCount) {
            m_nPaneCount = chosen;
            m_bMaxView = false;
            // The repeated search runs inside this call with noLayout at 1 and does all the work,
            // so this one ends here. m_ViewLock is recursive, which lets the inner calls take it
            // again.
            PositionControls(1);
            return;
        }
    }
    // This test comes before anything is stopped, so a search with nothing checked leaves the
    // playing panes as they are.
    if ((noLayout == 1 || m_bSyncMode) && n == 0) {
        emit message(QStringLiteral("500005"));
        return;
    }
    RemoveAllViews();
    // Panes kept outside the layout by their camera end too: their players
    // would stay on the server and come back with another day's stream.
    std::vector<PlayPane *> hidden;
    for (PlayPane *p : m_PlayViewList)
        if (std::find(m_ViewList.begin(), m_ViewList.end(), p) == m_ViewList.end())
            hidden.push_back(p);
    for (PlayPane *p : hidden)
        StopPlay(p);
    ResearchViews(date, fileType);
    m_szSearchDay = date;

    const int last = m_bSyncMode ? PLAYBACK_MAX_SYNC_PANES - 1 : PLAYBACK_MAX_PANES - 1;
    int k = 0;
    // Gives one checked item the next free pane and reads its row. False means that no pane is
    // left and ends the walk over the tree; true lets it go on, also when the item was skipped. k
    // moves on only when a pane was really used.
    auto take = [&](int ipcId, int mode, int serverId, const std::string &title, const std::string &folder,
                    int protocol) {
        if (k > last || k >= (int)m_ViewList.size())
            return false;
        if (m_bSyncMode)
            for (PlayPane *p : m_PlayViewList)
                if (p->m_nIpcID == ipcId && p->m_nPlayMode == mode && (mode == 1 || p->m_nNvrID == serverId))
                    return true;   // shown already: skipped
        PlayPane *pane = GetViewByPaneIndex(k);
        if (!pane)
            return false;
        pane->m_nIpcID = ipcId;
        pane->m_nPlayMode = mode;
        pane->m_nNvrID = mode == 0 ? serverId : 0;
        pane->title = title;
        pane->protocol = protocol;
        AddPlayView(m_PlayViewList, pane, m_nPaneCount, LogLine);
        // A pane that still has no play id gets a free one. If there is none, the id stays
        // negative, which the other methods read as not playing.
        if (pane->m_nPlayID < 0) {
            int id = GetFreePlayIndex(m_ViewList, m_PlayViewList, m_nPaneCount);
            if (id >= 0)
                pane->m_nPlayID = id;
        }
        SearchRow(mode == 1 ? 0 : serverId, ipcId, pane->m_nViewIndex, date, fileType, folder);
        k++;
        return true;
    };
    bool more = true;
    // Panes are filled in tree order, so the first checked item gets slot 0.
    for (const auto &root : m_Tree.Roots()) {
        if (!more)
            break;
        if (root->kind == PlayTreeNode::LocalRoot) {
            for (const auto &backup : root->children)
                for (const auto &span : backup->children) {
                    if (!more || !span->checked)
                        continue;
                    ImportRow imp;
                    // An item whose data cannot be read is passed over without using up a pane, so
                    // the items after it move forward.
                    if (!m_Source.ImportByDevID(span->data, &imp))
                        continue;
                    more = take(imp.MDevID, 1, 0, std::string(imp.MDevName) + " (Local)", imp.MImpPath, 0);
                }
            continue;
        }
        for (const auto &server : root->children) {
            DeviceServer s;
            // Cameras are taken only from servers whose state is 1.
            if (!more || !m_Source.Server(server->data, &s) || s.state != 1)
                continue;
            for (const auto &cam : server->children) {
                if (!more || !cam->checked)
                    continue;
                IpcDevInfo ipc;
                if (!m_Source.HasServerDB(server->data, true) ||
                    m_Source.ServerCamera(server->data, cam->row.MNvrIpcID, &ipc) != 0)
                    continue;
                more = take(cam->row.MNvrIpcID, 0, server->data, ipc.MIPCName, std::string(), ipc.MProtocol);
            }
        }
    }
    emit panesChanged();
    emit rowsChanged();
}

// ---- the month search -----------------------------------------------------------------------

void CPlaybackPage::RequestMonthSearch(int fileType, int year, int month, int days)
{
    // The tree is read before the lock is taken, so m_MonthLock is held just for copying.
    std::vector<CameraPair> cameras = m_Tree.GetCheckedCameras();
    {
        std::lock_guard<std::mutex> lock(m_MonthLock);
        memset(m_szMonthMarks, 0, sizeof m_szMonthMarks);
        // The day count is held between 0 and 31, because the thread's buffer has 32 bytes: one
        // mark for each day and a closing zero.
        m_nMonthDays = days < 0 ? 0 : days > 31 ? 31 : days;
        m_MonthCameras = cameras;
        if (!cameras.empty()) {
            m_nMonthType = RecordTypeOfFileType(fileType);
            m_nMonthYear = year;
            m_nMonth = month;
            m_bMonthRequest = true;
        } else {
            // A request still waiting is replaced by this empty one.
            m_bMonthRequest = false;
        }
    }
    // With no camera checked the thread has nothing to do, so the empty marks are announced from
    // here.
    if (cameras.empty())
        emit monthMarks(QString(), m_nMonthDays);
}

void *CPlaybackPage::MonthThread(void *context)
{
    ((CPlaybackPage *)context)->RunMonth();
    ClientDebugPrint(1, "CPlayDlg====SearchOneMonthThread=exit===");
    return nullptr;
}

void CPlaybackPage::RunMonth()
{
    // A close stops the reads at the one in hand: a server that stopped
    // answering is not waited on a second time to connect again.
    CMySqlDatabase::GiveUpWhenStopped giveUp(&m_bMonthRun);
    while (Sleep(kMonthTickMs, m_bMonthRun)) {
        std::vector<CameraPair> cameras;
        int type, year, month, days;
        {
            std::lock_guard<std::mutex> lock(m_MonthLock);
            if (!m_bMonthRequest)
                continue;
            // The request is taken down as soon as it is copied. One that arrives during the reads
            // raises the flag again and is handled in the next round.
            m_bMonthRequest = false;
            cameras = m_MonthCameras;
            type = m_nMonthType;
            year = m_nMonthYear;
            month = m_nMonth;
            days = m_nMonthDays;
        }
        m_nMonthQueries++;
        char marks[32] = {0};
        bool failed = false;
        for (int d = 1; d <= days && m_bMonthRun; d++) {
            char day[16];
            snprintf(day, sizeof day, "%04d-%02d-%02d", year, month, d);
            // A day starts as '0' and turns to '1' at the first camera that has a recording; the
            // other cameras are then not asked. Day 3 is marks[2], so if its second camera has a
            // file, the third character becomes '1'.
            marks[d - 1] = '0';
            for (const CameraPair &c : cameras) {
                if (!m_bMonthRun)
                    break;
                std::vector<RecordFileDBInfo> rows;
                // A negative server number stands for the local backups, which the source knows as
                // 0.
                DBReadStatus st = m_Source.RecordsOfDay(c.first < 0 ? 0 : c.first, c.second, day, type, &rows);
                // One failed read does not stop the month. The day may still be marked through
                // another camera, and the failure is reported together with the marks.
                if (st == DBReadStatus::Failed)
                    failed = true;
                if (!rows.empty()) {
                    marks[d - 1] = '1';
                    break;
                }
            }
        }
        // Marks from an interrupted run are incomplete and are dropped.
        if (!m_bMonthRun)
            break;
        {
            std::lock_guard<std::mutex> lock(m_MonthLock);
            memcpy(m_szMonthMarks, marks, sizeof marks);
            m_bMonthFailed = failed;
            m_bMonthHandled = false;
        }
        // The marks go to the window thread; this thread waits for the
        // handler, watching its flag, so a closing page never waits on it.
        QMetaObject::invokeMethod(this, [this] { DeliverMonthMarks(); }, Qt::QueuedConnection);
        // Waiting here keeps the next run from overwriting the marks before they are delivered. If
        // the page closes meanwhile, the wait ends and the Sleep at the top of the loop returns
        // false.
        std::unique_lock<std::mutex> lock(m_MonthLock);
        m_MonthWake.wait(lock, [this] { return m_bMonthHandled || !m_bMonthRun; });
    }
}

// Copies the results under the lock and sends the signals after letting it go. A receiver may ask
// for another month at once, and RequestMonthSearch takes this same mutex, which is not recursive.
void CPlaybackPage::DeliverMonthMarks()
{
    QString marks;
    int days;
    bool failed;
    {
        std::lock_guard<std::mutex> lock(m_MonthLock);
        marks = QString::fromLatin1(m_szMonthMarks);
        days = m_nMonthDays;
        failed = m_bMonthFailed;
        m_bMonthHandled = true;
    }
    m_MonthWake.notify_all();
    emit monthMarks(marks, days);
    if (failed)
        emit message(QStringLiteral("monthfailed"));
}

// ---- tree -----------------------------------------------------------------------------------

void CPlaybackPage::UpdateTreeCtrl(int code, int id)
{
    // Codes outside 1 to 8, and the reserved one, do not concern this tree and cause no redraw.
    if (code < 1 || code > 8 || code == DEV_NOTIFY_LIVE_RESERVED)
        return;
    m_Tree.UpdateTreeCtrl(code, id);
    emit treeChanged();
}

void CPlaybackPage::DeleteCameraFromTree(int channelId)
{
    m_Tree.DeleteCameraFromTree(channelId);
    emit treeChanged();
}

bool CPlaybackPage::SetCameraAlarmState(int channelId, int on)
{
    bool changed = m_Tree.SetCameraAlarmState(channelId, on);
    // The tree is announced as changed only when the state really differs, so repeated reports of
    // the same alarm cost no redraw.
    if (changed)
        emit treeChanged();
    return changed;
}

void CPlaybackPage::SetCameraStatusIcon(int channelId, int icon)
{
    m_Tree.SetCameraStatusIcon(channelId, icon);
    emit treeChanged();
}

} // namespace clientcore
