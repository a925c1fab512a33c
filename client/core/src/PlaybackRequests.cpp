// The Playback page's play requests and streams: requests 70 and 71, the
// replies' URLs, time reports and stops, control requests 74, the check
// thread's closing and reopening with back-off, and the local files' advance.
//
// Threads: requests, replies and controls run on the window thread; the
// check thread closes cameras and starts an opening worker per pane whose
// stream must open. No stream is opened or closed under m_ViewLock: the
// worker opens, then checks under the lock that its camera object is still
// the one it opened for and is not closing before anything follows.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <thread>

#include <QMetaObject>

#include "CCameraCtrl.h"
#include "CPlaybackPage.h"
#include "CPlaybackSource.h"
#include "CMySQLConfig.h"
#include "CServerEvents.h"
#include "ClientDebugPrint.h"
#include "ClientProtocol.h"
#include "DriveMap.h"
#include "PlaybackTime.h"
#include "StreamUrls.h"
#include "WideText.h"

namespace clientcore {

namespace {

const int kPassesPerConnect = 20;

bool ValidId(int id)
{
    // Playback ids index m_Cameras, so an id that came from a server has to pass here before it is
    // used.
    return id >= 0 && id < PLAYBACK_MAX_PANES;
}

// "YYYY-MM-DD" and the second of the day of a time text; false when unreadable.
bool SplitTime(const std::string &text, std::string *date, int *second)
{
    // A readable text ending in 01:02:05 gives second 3725. On failure neither output is touched.
    PlaybackDateTime t;
    if (!ParseTimeText(text.c_str(), &t))
        return false;
    char d[16];
    snprintf(d, sizeof d, "%04d-%02d-%02d", t.year, t.month, t.day);
    *date = d;
    *second = t.hour * 3600 + t.minute * 60 + t.second;
    return true;
}

// MImpPath followed by MFileName, as a local path (a drive form is mapped).
std::string BackupFile(const ImportRow &imp, const RecordFileDBInfo &record)
{
    std::string path = imp.MImpPath;
    // A colon as second character marks a drive path. It is joined with a backslash and then
    // mapped by DriveToLocalPath; other paths are joined with a slash and returned as they are.
    const bool drive = path.size() >= 2 && path[1] == ':';
    const char sep = drive ? '\\' : '/';
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += sep;
    path += record.MFileName;
    return drive ? DriveToLocalPath(path) : path;
}

} // namespace

void CPlaybackPage::SetPlayback(const PlaybackLink &link, IPlaybackCameras *cameras)
{
    // CheckPass looks at m_pCameras on the check thread under this same lock.
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    m_Link = link;
    m_pCameras = cameras;
}

void CPlaybackPage::SetCheckClock(Clock clock, bool checkThread)
{
    // No lock is taken here, and CheckPass reads m_Clock without one, so the clock has to be in
    // place before the check thread runs.
    m_Clock = std::move(clock);
    m_bCheckThread = checkThread;
}

void CPlaybackPage::ConnectServerEvents(CServerEvents &events)
{
    // Queued connections bring the replies to the thread this page lives in, whichever thread
    // emits them. The handlers below rely on that when they touch panes and tiles without a lock.
    connect(&events, &CServerEvents::playbackOpened, this,
            [this](int serverId, int session, int playId, int sync) { BuildPlayUrl(serverId, session, playId, sync); },
            Qt::QueuedConnection);
    connect(&events, &CServerEvents::playbackStop, this, [this](int playId) {
        // An id of -1 stops the synchronised group, so it is accepted in synchronised mode alone;
        // other ids must be in range in either mode.
        if (playId == -1 ? !m_bSyncMode : !ValidId(playId)) {
            BadInput("124", "playback stop of id %d ignored", playId);
            return;
        }
        StopPlayBackView(playId);
    }, Qt::QueuedConnection);
    connect(&events, &CServerEvents::playbackTime, this, [this](PlaybackTimeAnswer a) {
        // The answer is a copy, so ending its text here changes nothing for the sender. It
        // guarantees that building a string from szTime stops inside the array.
        a.szTime[sizeof a.szTime - 1] = 0;
        OnPlayTimeNotify(a.nSpeed, a.nSync, a.nView, a.szTime);
    }, Qt::QueuedConnection);
}

void CPlaybackPage::BadInput(const char *kind, const char *format, ...)
{
    // Each kind is logged once, so a server that keeps sending the same bad report cannot flood
    // the log. A new check needs a kind of its own, or an earlier message would silence it.
    if (std::find(m_BadSeen.begin(), m_BadSeen.end(), kind) != m_BadSeen.end())
        return;
    m_BadSeen.push_back(kind);
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ClientDebugPrint(1, "playback: %s (further ones not logged)", text);
}

// ---- requests --------------------------------------------------------------------------------

bool CPlaybackPage::BindPlayCamera(PlayPane *pane)
{
    // Three cases: a live camera object is kept as it is, a stopped one not yet closed is taken
    // back into service, and a missing one is added. True comes back in the first case alone; a
    // new or revived binding and a failure all give false.
    const int id = pane->m_nPlayID;
    ITileCamera *camera = nullptr;
    bool seek = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        PlayCameraState &c = m_Cameras[id];
        if (c.exists && !c.closing)
            return true;
        if (c.exists) {
            // Stopped, and not closed yet: the object serves again, and no
            // close queued for it may take it any more.
            c.closing = false;
            // Its stream was the stopped player's: the new URL opens whatever it is.
            c.openedUrl.clear();
            // QueueClose sets the closing flag, tells the camera set and adds a list entry; all
            // three are undone together under the lock. An entry left behind would still match the
            // generation, which a revived object keeps.
            m_pCameras->SetClosing(id, false);
            m_CloseIdList.erase(std::remove_if(m_CloseIdList.begin(), m_CloseIdList.end(),
                                               [id](const CloseEntry &e) { return e.playId == id; }),
                                m_CloseIdList.end());
            camera = m_pCameras->Get(id);
        }
    }
    if (!camera) {
        DeviceServer server;
        std::string address;
        if (m_Source.Server(pane->m_nNvrID, &server))
            address = server.row.MNvrIP;
        // The object is added outside m_ViewLock; the lock is taken again just to record it.
        camera = m_pCameras->Add(id, pane->title, address);
        if (!camera) {
            ClientDebugPrint(1, "playback: no camera object for playback id %d", id);
            return false;
        }
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        PlayCameraState &c = m_Cameras[id];
        c.exists = true;
        c.closing = false;
        // The new number separates this object from earlier ones under the same playback id. Close
        // entries and open results that carry an older number are then ignored.
        c.generation = ++m_nGenerations;
        c.openedUrl.clear();
    }
    // OpenCamera with "rtsp://": bound, not shown until StartPlay.
    if (pane->tile) {
        pane->tile->AttachCamera(EMPTY_STREAM_URL, camera, 0);
        pane->tile->StartVideo(1, 0);
    }
    pane->m_bCameraOpen = true;
    pane->m_bVideoStopped = false;
    pane->m_bInUse = true;
    m_pCurView = pane;
    return seek;
}

void CPlaybackPage::RequestServerPlay(PlayPane *pane, const std::string &when)
{
    Datagram d = EncodeOpenPlayback(when.c_str(), pane->m_nIpcID, pane->m_nPlayID);
    ClientDebugPrint(1, "%s", when.c_str());
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        pane->m_bPlaying = true;
        pane->paused = false;
    }
    // Binding after the send loses no reply: replies arrive through a queued signal on this same
    // thread, so BuildPlayUrl cannot run before this method has returned.
    if (!m_Link.sendPlay || m_Link.sendPlay(pane->m_nNvrID, d) != 0) {
        ClientDebugPrint(1, "playback: request for pane %d not sent", pane->m_nViewIndex);
        return;
    }
    BindPlayCamera(pane);
    emit paneChanged(pane->m_nViewIndex);
}

void CPlaybackPage::PlayLocalFile(PlayPane *pane, const RecordFileDBInfo &record, int offset)
{
    ImportRow imp;
    // For a backup record MIPCID is the key to its import row, which supplies the folder. Without
    // that row there is no path, and the pane is left as it was.
    if (!m_Source.ImportByDevID(record.MIPCID, &imp)) {
        ClientDebugPrint(1, "playback: backup %d has no import row", record.MIPCID);
        return;
    }
    const std::string file = BackupFile(imp, record);
    // The player seeks to 5 s multiples from 5 s: an offset under 5 s plays
    // from the start, as a server does.
    const int start = offset < 5 ? 0 : offset;
    {
        // The check thread reads fileLoaded, recordStart and recordStop in AdvanceLocal under this
        // lock, so they change together with the file.
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        if (pane->tile) {
            if (pane->tile->PlayFile(file.c_str(), start) != 0)
                ClientDebugPrint(1, "playback: %s does not play; passed over", file.c_str());
            // The player is made by the first file: its level goes after it.
            pane->tile->SetPlaySpeedLevel(PlayerSpeedLevel(pane->speedLevel));
        }
        // Set even when the file did not play, which keeps the pane among those AdvanceLocal looks
        // at, so a bad file need not end the playback.
        pane->fileLoaded = true;
        pane->recordStart = record.MStartDate;
        pane->recordStop = record.MStopDate;
        pane->m_bCameraOpen = true;
        pane->m_bVideoStopped = false;
    }
    m_Calls.push_back("PlayLocalFile " + std::to_string(pane->m_nViewIndex) + " " + record.MFileName + " " +
                      std::to_string(start));
    std::string date;
    int second = 0;
    // The clock starts from the record's beginning, not from the moment sought, because ClockTick
    // hands it the player's position in the file.
    if (SplitTime(record.MStartDate, &date, &second))
        SetPaneClock(pane, date, second, LocalClockSpeed(pane->speedLevel));
}

bool CPlaybackPage::PlayBackupAt(PlayPane *pane, const std::string &when, bool sync)
{
    {
        // Has to come before the clock is set: SetPaneClock ignores a pane whose m_bPlaying is
        // false.
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        pane->m_bPlaying = true;
    }
    RecordFileDBInfo record;
    // A record that covers the moment is entered part way: one starting at 10:00:00, asked for at
    // 10:00:42, is played from second 42.
    if (m_Source.BackupRecordAt(pane->m_nIpcID, when, &record)) {
        PlayLocalFile(pane, record, GetTimeTextDiffSeconds(record.MStartDate, when.c_str()));
        return true;
    }
    // A synchronised pane without a record at this moment does not jump to a later one, which
    // would put it ahead of the others. Its clock is set to the requested time and nothing is
    // played.
    if (sync) {
        std::string date;
        int second = 0;
        if (SplitTime(when, &date, &second))
            SetPaneClock(pane, date, second, LocalClockSpeed(pane->speedLevel));
        return false;
    }
    // A single pane may go on to a later record instead, and plays that from its start.
    if (m_Source.BackupRecordFrom(pane->m_nIpcID, when, 5, &record)) {
        PlayLocalFile(pane, record, 0);
        return true;
    }
    return false;
}

void CPlaybackPage::RequestPlay(int row, const std::string &time)
{
    m_Calls.push_back("RequestPlay " + std::to_string(row) + " " + time);
    const std::string when = m_szSearchDay + " " + time;
    PlaybackDateTime t;
    // The text is checked before any pane changes, so a bad click leaves running playback alone.
    if (!ParseTimeText(when.c_str(), &t)) {
        BadInput("click", "a click at \"%s\" is no time", when.c_str());
        return;
    }
    if (!m_bSyncMode) {
        PlayPane *pane = GetViewByPaneIndex(row);
        if (!pane || pane->m_nPlayID < 0 || pane->m_nIpcID <= 0)
            return;
        if (pane->m_nPlayMode == 1)
            PlayBackupAt(pane, when, false);
        else if (m_pCameras)
            RequestServerPlay(pane, when);
        emit paneChanged(pane->m_nViewIndex);
        return;
    }
    // One slot per synchronised pane. PLAYBACK_MAX_SYNC_PANES must not exceed MAX_SYNC_CAMERAS, or
    // the loop below could write past the end.
    PlaybackEntry pairs[MAX_SYNC_CAMERAS] = {};
    int count = 0;
    int server = 0;
    for (int i = 0; i < PLAYBACK_MAX_SYNC_PANES; i++) {
        PlayPane *pane = GetViewByPaneIndex(i);
        if (!pane || pane->m_nIpcID <= 0)
            continue;
        if (pane->m_nPlayID < 0)
            return;
        if (pane->m_nPlayMode == 1) {
            if (server == 0)
                PlayBackupAt(pane, when, true);
            continue;
        }
        // The first server camera in pane order decides the server for the request. From then on
        // backup panes are passed over too, so a backup pane starts here if it comes before that
        // camera.
        if (server == 0)
            server = pane->m_nNvrID;
        if (pane->m_nNvrID != server || !m_pCameras)
            continue;   // another server's camera is not played with these
        {
            std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
            pane->m_bPlaying = true;
            pane->paused = false;
        }
        BindPlayCamera(pane);
        pairs[count].nFirst = pane->m_nIpcID;
        pairs[count].nView = pane->m_nPlayID;
        count++;
    }
    // The cameras go out in one request, so the server gets a single start time for the whole
    // group.
    if (count > 0) {
        Datagram d = EncodeSyncPlayback(count, pairs, when.c_str());
        ClientDebugPrint(1, "%s", when.c_str());
        if (!m_Link.sendSyncPlay || m_Link.sendSyncPlay(server, d) != 0)
            ClientDebugPrint(1, "playback: synchronised request not sent");
    }
    emit panesChanged();
}

// ---- replies -----------------------------------------------------------------------------------

void CPlaybackPage::BuildPlayUrl(int serverId, int session, int playId, int sync)
{
    // Checked before playId is compared or used as an index; a negative session is no usable
    // reply.
    if (!ValidId(playId) || session < 0) {
        BadInput("120", "reply for playback id %d, session %d ignored", playId, session);
        return;
    }
    PlayPane *pane = nullptr;
    // Among panes with this id just a server pane with a camera qualifies, so a reply that comes
    // after the pane turned to a backup finds nothing.
    for (PlayPane *p : m_ViewList)
        if (p->m_nPlayID == playId && p->m_nPlayMode == 0 && p->m_nIpcID > 0)
            pane = p;
    // A serverId of 0 or less skips the comparison of servers; otherwise the pane must belong to
    // the server that answered.
    if (!pane || (serverId > 0 && pane->m_nNvrID != serverId)) {
        BadInput("120pane", "reply for playback id %d names no pane of server %d", playId, serverId);
        return;
    }
    NvrRow row;
    std::string host;
    if (!m_Source.PlayServer(pane->m_nNvrID, &row, &host)) {
        ClientDebugPrint(1, "playback: server %d has no database object; reply dropped", pane->m_nNvrID);
        return;
    }
    StreamUrl url = FormatPlaybackUrl(host.c_str(), row, pane->protocol, sync, session);
    ClientDebugPrint(1, "playback id %d: %s", playId, url.logUrl.c_str());
    {
        // Three things change together: the URL, the request to open at once, and the back-off
        // count, which starts anew. The old count belonged to a stream this reply replaces.
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        pane->m_szPlayUrl = url.url;
        pane->openNow = true;
        m_RetryList.RemoveRetryInfo(playId);
    }
    // The check thread opens it at once.
    {
        // The flag is set under the lock before the notification, so a check thread that is busy
        // at this moment still finds it at its next pass. m_ViewLock has been released by now; the
        // two are not nested.
        std::lock_guard<std::mutex> lock(m_MonthLock);
        m_bWake = true;
    }
    m_MonthWake.notify_all();
}

void CPlaybackPage::SetPaneClock(PlayPane *pane, const std::string &date, int second, int speed)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    // Drops a time report that arrives after a stop. A server pane must also have its camera
    // bound, while a backup pane needs just m_bPlaying.
    if (!pane->m_bPlaying || (pane->m_nPlayMode == 0 && !pane->m_bCameraOpen))
        return;
    pane->clock.Set(date, second, speed);
    emit paneChanged(pane->m_nViewIndex);
}

void CPlaybackPage::OnPlayTimeNotify(int speed, int sync, int playId, const std::string &time)
{
    if (time.empty())
        return;
    std::string date;
    int second = 0;
    if (!SplitTime(time, &date, &second)) {
        BadInput("122time", "time report \"%.40s\" ignored", time.c_str());
        return;
    }
    // Speed -1 reports the end, 0 a pause and positive values a running speed; anything lower is
    // refused before a pane is touched.
    if (speed < -1) {
        BadInput("122speed", "time report with speed %d ignored", speed);
        return;
    }
    std::vector<PlayPane *> panes;
    // A single report names one playback id and is logged when no pane has it. A synchronised
    // report ignores playId and goes to the server panes with ids below PLAYBACK_MAX_SYNC_PANES.
    if (!sync) {
        if (!ValidId(playId)) {
            BadInput("122id", "time report for playback id %d ignored", playId);
            return;
        }
        for (PlayPane *p : m_ViewList)
            if (p->m_nPlayID == playId && p->m_nPlayMode == 0 && p->m_nIpcID > 0)
                panes.push_back(p);
        if (panes.empty()) {
            BadInput("122pane", "time report for playback id %d names no pane", playId);
            return;
        }
    } else {
        for (int id = 0; id < PLAYBACK_MAX_SYNC_PANES; id++)
            for (PlayPane *p : m_ViewList)
                if (p->m_nPlayID == id && p->m_nPlayMode == 0 && p->m_nIpcID > 0)
                    panes.push_back(p);
    }
    for (PlayPane *pane : panes) {
        TimeBarRow &row = Row(pane->m_nViewIndex);
        row.cursorShown = 1;
        // The shift of 12 is also applied in ClockTick and has to stay equal there, or the cursor
        // would sit differently for files and streams. Near midnight it goes negative: second 5
        // gives -7.
        row.cursorSecond = second - 12;
        // In single mode an end report tears the pane down, which also hides the cursor just
        // shown. For a synchronised group -1 stops nothing here and leaves the paused flag as it
        // was.
        if (speed == -1 && !sync) {
            StopPlayBackView(pane->m_nPlayID);
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
            if (speed == 0)
                pane->paused = true;
            else if (speed > 0)
                pane->paused = false;
            // A stream not open yet (a synchronised camera whose recording
            // starts later) is tried at the next check, once per report.
            const int id = pane->m_nPlayID;
            // A camera that is being closed or opened is left alone, and so is a paused one.
            // Otherwise a stream that is not open or has ended asks for an attempt outside the
            // back-off.
            if (m_pCameras && m_Cameras[id].exists && !m_Cameras[id].closing && !m_Cameras[id].opening &&
                (!m_pCameras->IsOpen(id) || m_pCameras->IsFinished(id)) && speed != 0)
                pane->openNow = true;
        }
        SetPaneClock(pane, date, second, speed);
    }
    emit rowsChanged();
}

void CPlaybackPage::QueueClose(int playId)
{
    // Under m_ViewLock.
    PlayCameraState &c = m_Cameras[playId];
    // A second stop adds no second entry, and an id without a camera object is ignored, so callers
    // need not check either.
    if (!c.exists || c.closing)
        return;
    c.closing = true;
    // An open in progress (a server that does not answer) holds no stop up.
    m_pCameras->SetClosing(playId, true);
    // The generation ties the entry to this object. If another takes the id before the check
    // thread gets here, CheckPass skips the entry.
    m_CloseIdList.push_back({playId, c.generation});
}

void CPlaybackPage::StopPaneVideo(PlayPane *pane)
{
    if (!pane->tile)
        return;
    if (pane->m_nPlayMode == 1)
        pane->tile->StopPlayFile();
    else
        pane->tile->StopVideo(1, 0);
}

// Takes one pane back to its idle state. The clock, flags, video and close entry change under one
// hold of m_ViewLock, so the check thread never sees a pane half stopped.
void CPlaybackPage::StopOnePane(PlayPane *pane, bool all)
{
    TimeBarRow &row = Row(pane->m_nViewIndex);
    row.cursorShown = 0;
    row.cursorSecond = 0;
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    pane->clock.Reset();
    pane->speedLevel = 4;
    pane->frameStep = pane->speedChanged = false;
    pane->m_bPlaying = false;
    pane->paused = false;
    // A group stop leaves the mute state as it was; stopping a single pane mutes it.
    if (!all)
        pane->m_bMute = true;
    // The tile stops and lets go of the camera before the close is queued, because the check
    // thread later deletes that object.
    StopPaneVideo(pane);
    if (pane->tile)
        pane->tile->DetachCamera();
    if (pane->m_nPlayMode == 0 && ValidId(pane->m_nPlayID))
        QueueClose(pane->m_nPlayID);
    // With the URL gone, nothing of the old playback can be opened again; the next attempt waits
    // for the URL of a new reply.
    pane->m_szPlayUrl.clear();
    pane->openNow = false;
    pane->fileLoaded = false;
    pane->m_bCameraOpen = false;
    pane->m_bVideoStopped = true;
    pane->m_bInUse = false;
    m_Calls.push_back("StopPlayBackView " + std::to_string(pane->m_nViewIndex));
    emit paneChanged(pane->m_nViewIndex);
}

void CPlaybackPage::StopPlayBackView(int playId)
{
    // Hidden panes too: a pane outside the layout keeps no server player.
    auto stopId = [&](int id, bool all) {
        // The panes are collected first and each is taken once, though it may stand in both lists.
        // Stopping twice would repeat the tile calls and the signals.
        std::vector<PlayPane *> panes;
        for (PlayPane *p : m_ViewList)
            if (p->m_nPlayID == id)
                panes.push_back(p);
        for (PlayPane *p : m_PlayViewList)
            if (p->m_nPlayID == id && std::find(panes.begin(), panes.end(), p) == panes.end())
                panes.push_back(p);
        for (PlayPane *p : panes)
            StopOnePane(p, all);
    };
    // -1 means the synchronised group, ids 0 to PLAYBACK_MAX_SYNC_PANES - 1, and keeps mute
    // states. An id out of range stops nothing.
    if (playId == -1) {
        for (int id = 0; id < PLAYBACK_MAX_SYNC_PANES; id++)
            stopId(id, true);
    } else if (ValidId(playId)) {
        stopId(playId, false);
    }
    emit rowsChanged();
}

void CPlaybackPage::EnterFrameStepMode(int playId)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    for (PlayPane *p : m_ViewList)
        if ((playId == -1 && p->m_nPlayID >= 0 && p->m_nPlayID < PLAYBACK_MAX_SYNC_PANES) ||
            (playId >= 0 && p->m_nPlayID == playId)) {
            // Single frames do not advance at a steady rate, so the running clock is halted. An id
            // of -1 picks the synchronised panes, as in StopPlayBackView.
            p->clock.Stop();
            p->speedLevel = 4;
            emit paneChanged(p->m_nViewIndex);
        }
}

void CPlaybackPage::ReleasePlayID(int playId)
{
    if (!ValidId(playId))
        return;
    // Shown or kept outside the layout: the server's player ends either way.
    PlayPane *holder = nullptr;
    // The first pane found is the holder, with the shown panes searched ahead of those kept
    // outside the layout.
    for (const std::vector<PlayPane *> *list : {&m_ViewList, &m_PlayViewList})
        for (PlayPane *p : *list)
            if (!holder && p->m_nPlayID == playId)
                holder = p;
    // Just a server pane with a camera has a player to end. The operation is 3 in synchronised
    // mode and 2 for a single player.
    if (holder && holder->m_nPlayMode == 0 && holder->m_nIpcID > 0 && m_Link.sendCtrl)
        m_Link.sendCtrl(holder->m_nNvrID, EncodePlaybackCtrl(m_bSyncMode ? 1 : 0, playId, m_bSyncMode ? 3 : 2));
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    for (PlayPane *p : m_PlayViewList) {
        // The index is tested before m_Rows is read with it. A pane whose row has no list stays in
        // m_PlayViewList.
        if (p->m_nPlayID != playId || p->m_nViewIndex < 0 || p->m_nViewIndex >= PLAYBACK_MAX_PANES ||
            !m_Rows[p->m_nViewIndex].hasList)
            continue;
        m_Rows[p->m_nViewIndex] = TimeBarRow();
        m_PlayViewList.erase(std::remove(m_PlayViewList.begin(), m_PlayViewList.end(), p), m_PlayViewList.end());
        p->m_szPlayUrl.clear();
        // The erase above invalidates the loop's iterators, so the loop must end here.
        break;
    }
    // Queued whether or not a pane was found; QueueClose itself ignores an id without a live
    // object.
    QueueClose(playId);
}

// ---- controls ------------------------------------------------------------------------------------

void CPlaybackPage::SetLocalSpeed(PlayPane *pane, int level)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    // Kept even without a tile: PlayLocalFile applies the stored level to the player when the next
    // file starts.
    pane->speedLevel = level;
    if (pane->tile)
        pane->tile->SetPlaySpeedLevel(PlayerSpeedLevel(level));
    // The clock counts in sixteenths, whatever set it.
    if (pane->m_bPlaying && pane->m_nPlayMode == 1)
        pane->clock.SetSpeed(LocalClockSpeed(level));
    emit paneChanged(pane->m_nViewIndex);
}

void CPlaybackPage::PaneControl(PlayPane *pane, int op)
{
    if (!pane || pane->m_nPlayID < 0)
        return;
    if (pane->m_nPlayMode == 1) {
        if (!pane->tile)
            return;
        // A file obeys 0 resume, 1 pause, 14 next frame and 4 to 13 speed levels. Operation 2,
        // stop, does nothing here, so callers stop a file through StopPaneVideo.
        switch (op) {
        case 0: pane->tile->ResumePlayFile(); break;
        case 1: pane->tile->PausePlayFile(); break;
        case 14: pane->tile->PlayNextStep(); break;
        default:
            if (op >= 4 && op <= 13)
                SetLocalSpeed(pane, op);
        }
        return;
    }
    bool reopen = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        // The paused flag keeps CheckConnect from reopening a stream that ended during a pause. It
        // is set before the request goes out, so the check thread knows of the pause first.
        if (op == 1 || op == 14)
            pane->paused = true;
        else if (op == 0 || (op >= 4 && op <= 13)) {
            // A stream that ended while paused opens again at once.
            reopen = pane->paused && m_pCameras && m_Cameras[pane->m_nPlayID].exists &&
                     m_pCameras->IsFinished(pane->m_nPlayID);
            // Cleared after reopen has been worked out, since that test asks whether the pane was
            // paused until now.
            pane->paused = false;
            if (reopen)
                pane->openNow = true;
        }
    }
    // In synchronised mode the request carries flag 1 and id 0 in place of the pane's own id, so
    // one pane's button addresses the whole group.
    if (m_Link.sendCtrl)
        m_Link.sendCtrl(pane->m_nNvrID, EncodePlaybackCtrl(m_bSyncMode ? 1 : 0, m_bSyncMode ? 0 : pane->m_nPlayID, op));
    if (reopen) {
        // Setting openNow alone would wait for the next timed check; the wake-up starts one at
        // once.
        std::lock_guard<std::mutex> lock(m_MonthLock);
        m_bWake = true;
        m_MonthWake.notify_all();
    }
}

void CPlaybackPage::ControlAll(int op)
{
    std::vector<int> servers;
    bool reopen = false;
    for (int i = 0; i < m_nPaneCount; i++) {
        PlayPane *pane = GetViewByPaneIndex(i);
        if (!pane || pane->m_nPlayID < 0)
            continue;
        if (pane->m_nPlayMode == 1) {
            // PaneControl has no stop for files, so operation 2 goes to the player directly.
            if (op == 2)
                StopPaneVideo(pane);
            else
                PaneControl(pane, op);
            continue;
        }
        {
            std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
            if (op == 1 || op == 14)
                pane->paused = true;
            else if (op == 0 || (op >= 4 && op <= 13)) {
                // The same test as in PaneControl, made before paused is cleared. The wake-up is
                // left until the loop is done, so several ended streams cost one.
                if (pane->paused && m_pCameras && m_Cameras[pane->m_nPlayID].exists &&
                    m_pCameras->IsFinished(pane->m_nPlayID)) {
                    pane->openNow = true;
                    reopen = true;
                }
                pane->paused = false;
            }
        }
        // Panes on servers 3, 3 and 5 leave two entries here and so two requests below.
        if (std::find(servers.begin(), servers.end(), pane->m_nNvrID) == servers.end())
            servers.push_back(pane->m_nNvrID);
    }
    // The server applies an operation to all its synchronised players: once each.
    for (int server : servers)
        if (m_Link.sendCtrl)
            m_Link.sendCtrl(server, EncodePlaybackCtrl(1, 0, op));
    // The tear-down follows the requests. It works by playback id, not by the layout, and so
    // reaches group panes that are not shown.
    if (op == 2)
        StopPlayBackView(-1);
    if (reopen) {
        std::lock_guard<std::mutex> lock(m_MonthLock);
        m_bWake = true;
        m_MonthWake.notify_all();
    }
}

// True means the command took effect and the pane was announced as changed. False means it was
// refused or left no change, so the caller has nothing to update.
bool CPlaybackPage::ToolbarCommand(PlayPane *pane, int command)
{
    if (!pane)
        return false;
    const bool local = pane->m_nPlayMode == 1;
    const bool bound = pane->m_nPlayID >= 0 && (local ? pane->fileLoaded : pane->m_bCameraOpen);
    switch (command) {
    case PTB_PLAY:
    case PTB_PAUSE:
        // Play and pause both end frame stepping, which unlocks the speed buttons again.
        pane->frameStep = false;
        if (command == PTB_PLAY)
            pane->clockShown = true;
        PaneControl(pane, command == PTB_PLAY ? 0 : 1);
        break;
    case PTB_STOP:
        pane->frameStep = pane->speedChanged = false;
        // A file has no camera object and no server player, so its stop resets just the play state
        // and the time cursor. No close is queued and the request path is not used.
        if (local) {
            {
                std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
                pane->clock.Reset();
                pane->m_bPlaying = false;
                pane->fileLoaded = false;
                StopPaneVideo(pane);
                pane->m_bVideoStopped = true;
                Row(pane->m_nViewIndex).cursorShown = 0;
                Row(pane->m_nViewIndex).cursorSecond = 0;
            }
            emit rowsChanged();
        } else {
            // The server is told first, then the pane is torn down and its camera queued for
            // closing.
            PaneControl(pane, 2);
            StopPlayBackView(pane->m_nPlayID);
        }
        pane->speedText.clear();
        break;
    case PTB_NEXT_FRAME:
        // Stepping waits until the speed is back at normal.
        if (pane->speedChanged)
            return false;
        pane->frameStep = true;
        pane->speedText.clear();
        pane->clockShown = false;
        PaneControl(pane, 14);
        if (local)
            SetLocalSpeed(pane, 4);
        else
            EnterFrameStepMode(pane->m_nPlayID);
        break;
    case PTB_SLOWER:
    case PTB_FASTER: {
        // Stepping and changed speed exclude each other: the speed buttons are refused during
        // stepping, and PTB_NEXT_FRAME is refused while speedChanged is set.
        if (pane->frameStep)
            return false;
        // SpeedStep answers 0 when there is no further level in that direction.
        const int next = SpeedStep(pane->speedLevel, command == PTB_FASTER);
        if (next == 0) {
            // At the end: a file takes its level again, a server nothing.
            if (local)
                SetLocalSpeed(pane, pane->speedLevel);
            return local;
        }
        // Level 9 is the one counted as unchanged, so reaching it allows stepping again.
        pane->speedChanged = next != 9;
        pane->speedLevel = next;
        pane->speedText = SpeedTextDefault(next);
        if (local)
            SetLocalSpeed(pane, next);
        else
            PaneControl(pane, next);
        break;
    }
    case PTB_SOUND:
        if (!bound)
            return false;
        pane->soundOn = !pane->soundOn;
        pane->m_bMute = !pane->soundOn;
        if (pane->tile)
            pane->tile->EnableAudio(pane->soundOn ? 1 : 0);
        // For a server camera the choice is also written to its channel row, the first whose
        // MNvrIpcID matches. The loop works on a copy of the row, hence the explicit WriteChannel.
        if (!local)
            for (NvrChannelRow row : m_Source.Channels(pane->m_nNvrID))
                if (row.MNvrIpcID == pane->m_nIpcID) {
                    row.MAudio = pane->soundOn ? 1 : 0;
                    m_Source.WriteChannel(row);
                    break;
                }
        break;
    case PTB_ZOOM:
        if (pane->m_nPlayID < 0)
            return false;
        pane->zoom = !pane->zoom;
        if (pane->tile)
            pane->tile->SetZoomActive(0);
        break;
    default:
        return false;
    }
    emit paneChanged(pane->m_nViewIndex);
    return true;
}

void CPlaybackPage::ControlBarCommand(int command)
{
    switch (command) {
    case PTB_PLAY: ControlAll(0); break;
    case PTB_PAUSE: ControlAll(1); break;
    case PTB_NEXT_FRAME: ControlAll(14); break;
    case PTB_STOP:
        ControlAll(2);
        m_szBarText.clear();
        // The bar keeps a level of its own, apart from the panes' levels. A stop sets both to 4,
        // so the next step starts from the same place.
        m_nBarLevel = 4;
        break;
    case PTB_SLOWER:
    case PTB_FASTER: {
        const int next = SpeedStep(m_nBarLevel, command == PTB_FASTER);
        // At the end of the range nothing is sent and the text stays as it is.
        if (next == 0)
            return;
        m_nBarLevel = next;
        m_szBarText = SpeedTextDefault(next);
        ControlAll(next);
        break;
    }
    default:
        return;
    }
    emit panesChanged();
}

int CPlaybackPage::StartRecord(PlayPane *pane, const std::string &drive)
{
    // Local recording takes a server stream with its camera bound; a backup pane is refused, as it
    // already plays from a file.
    if (!pane || pane->m_nPlayMode != 0 || !pane->m_bCameraOpen || !pane->tile)
        return -1;
    const std::wstring folder = Utf8ToWide(drive + "\\ORV Client\\Playback");
    const int r = pane->tile->StartSaveAvi(L"", folder.c_str(), 1, 0);
    // The switch shows what the recorder did, not what was asked.
    pane->recording = r == 0;
    if (r != 0) {
        ClientDebugPrint(1, "playback pane %d: local recording did not start", pane->m_nViewIndex);
        emit message(QStringLiteral("recordfailed"));
    }
    emit paneChanged(pane->m_nViewIndex);
    return r == 0 ? 0 : -1;
}

void CPlaybackPage::StopRecord(PlayPane *pane)
{
    if (!pane || !pane->tile)
        return;
    pane->tile->StopSaveAvi(1);
    pane->recording = false;
    emit paneChanged(pane->m_nViewIndex);
}

namespace {

const char kPlaybackFolder[] = "\\ORV Client\\Playback";

void SetPaneSound(PlayPane *pane, bool on)
{
    // soundOn and m_bMute are kept as opposites, and the tile follows them. Setting one alone
    // would make the menu's mute mark disagree with what is heard.
    pane->soundOn = on;
    pane->m_bMute = !on;
    if (pane->tile)
        pane->tile->EnableAudio(on ? 1 : 0);
}

} // namespace

int CPlaybackPage::Snapshot(PlayPane *pane, const std::string &drive)
{
    if (!pane || !pane->tile || !pane->m_bCameraOpen)
        return -1;
    const std::wstring folder = Utf8ToWide(drive + kPlaybackFolder);
    // The play mode goes along so that the picture comes from the file player or from the stream.
    // SnapshotFolder chooses between its two folders by the same value.
    const int r = pane->tile->SaveImage(folder.c_str(), 1, 1, 0, pane->m_nPlayMode);
    if (r != 0)
        ClientDebugPrint(1, "playback pane %d: snapshot failed", pane->m_nViewIndex);
    return r == 0 ? 0 : -1;
}

std::wstring CPlaybackPage::SnapshotFolder(const std::string &drive, int playMode)
{
    // A text without a drive letter has no local folder. An empty result means there is nothing to
    // show, as it does when the drive is not mapped.
    if (drive.size() < 2 || drive[1] != ':')
        return std::wstring();
    const std::string root = DriveToLocalPath(drive.substr(0, 2));
    if (root.empty())
        return std::wstring();
    // The stream's pictures and the file player's go to folders of their own.
    return Utf8ToWide(root + "/ORV Client/Playback/ORV Client/" +
                      (playMode == 1 ? "PLAY-IMAGE-MANUAL" : "IMAGE-MANUAL"));
}

std::vector<LivePaneMenuItem> CPlaybackPage::PaneMenu(const PlayPane &pane, int aspectMode, bool muteAll,
                                                      bool fullScreen)
{
    LivePaneMenuInput in;
    // Empty means neither a bound camera nor an assigned one. A stopped pane that still has its
    // camera id is not empty and can be played again.
    in.empty = !pane.m_bCameraOpen && pane.m_nIpcID <= 0;
    in.stopped = pane.m_bVideoStopped;
    in.aspectMode = aspectMode;
    in.muted = pane.m_bMute;
    in.muteAll = muteAll;
    in.fullScreen = fullScreen;
    const bool has = !in.empty;
    // An ended stream may play again; the live pane's menu greys both.
    const bool idle = pane.m_bVideoStopped || (pane.tile && pane.tile->IsMainVideoFinish());
    // The live pane's menu is built first and then corrected: play and stop follow idle, and
    // exactly one of them is enabled when the pane is not empty.
    std::vector<LivePaneMenuItem> items = LivePaneMenu(in);
    for (LivePaneMenuItem &item : items) {
        if (item.id == MENU_PLAY)
            item.enabled = has && idle;
        else if (item.id == MENU_STOP)
            item.enabled = has && !idle;
        else if (item.id == MENU_MUTE)
            item.checked = pane.m_bMute;
        else if (item.id == MENU_MUTE_ALL)
            item.checked = muteAll;
    }
    return items;
}

void CPlaybackPage::SetAllViewType(int mode)
{
    for (PlayPane *pane : m_ViewList) {
        // Panes already in this mode are skipped, which also spares the database a write for them.
        if (!pane->tile || pane->tile->AspectMode() == mode)
            continue;
        pane->tile->SetAspectMode(mode);
        emit paneChanged(pane->m_nViewIndex);
        if (!m_pLocalDb || pane->m_nIpcID <= 0)
            continue;
        const int channel = m_pLocalDb->DBGetNvrChannelIDByIpcIDandNvrID(pane->m_nIpcID, pane->m_nNvrID);
        // Just a positive channel id is written, so a camera without a channel row changes on the
        // screen alone.
        if (channel > 0)
            m_pLocalDb->DBModifyNvrChannelViewType(channel, mode);
    }
}

void CPlaybackPage::SetAllSound(bool on)
{
    // Panes outside the layout keep their sound state here, while MuteOtherViews goes through the
    // whole view list.
    for (PlayPane *pane : m_ViewList)
        if (pane->m_nViewIndex >= 0 && pane->m_nViewIndex < m_nPaneCount) {
            SetPaneSound(pane, on);
            emit paneChanged(pane->m_nViewIndex);
        }
}

void CPlaybackPage::MuteOtherViews(int ipcId)
{
    for (PlayPane *pane : m_ViewList) {
        // The comparison is by camera, so two panes that show the same one both keep their sound.
        SetPaneSound(pane, pane->m_nIpcID == ipcId);
        emit paneChanged(pane->m_nViewIndex);
    }
}

std::string CPlaybackPage::ClockTick(PlayPane *pane)
{
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        // The clock gets -2 for a server stream, -1 for a file pane without a tile or with its
        // file ended, and the player's position otherwise.
        int position = -2;
        if (pane->m_nPlayMode == 1)
            position = pane->tile && !pane->tile->IsPlayFinish() ? pane->tile->PlayPosition() : -1;
        text = pane->clock.Tick(pane->m_nPlayMode == 1, position);
        if (pane->m_nPlayMode == 1) {
            // Files have no server to report their time, so their cursor follows the clock here.
            // For streams OnPlayTimeNotify moves it.
            TimeBarRow &row = Row(pane->m_nViewIndex);
            row.cursorShown = 1;
            row.cursorSecond = pane->clock.ShownSecond() - 12;
        }
    }
    if (pane->m_nPlayMode == 1)
        emit rowsChanged();
    return text;
}

// ---- the check thread ------------------------------------------------------------------------------

std::vector<int> CPlaybackPage::CameraIds()
{
    return m_pCameras ? m_pCameras->Ids() : std::vector<int>();
}

int CPlaybackPage::RetryCount(int playId)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    return m_RetryList.GetRetryNum(playId);
}

bool CPlaybackPage::WaitOpeners(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool busy = false;
        // Polled without m_ViewLock, because a worker needs that lock in OpenDone to clear its
        // flag. The flags are tested before the deadline, so a wait of 0 ms still gets one look.
        for (PlayCameraState &c : m_Cameras)
            busy = busy || c.opening.load();
        if (!busy)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CPlaybackPage::CheckPass()
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        if (!m_pCameras)
            return;
    }
    // Without a login the close entries stay queued for a later pass.
    if (m_bLoggedIn) {
        for (;;) {
            CloseEntry e;
            {
                std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
                if (m_CloseIdList.empty())
                    break;
                e = m_CloseIdList.front();
                // The entry is taken off under the lock and the slow work is done without it. That
                // leaves a gap in which the window thread may revive the camera.
                m_CloseIdList.erase(m_CloseIdList.begin());
                PlayCameraState &c = m_Cameras[e.playId];
                // Only the object this entry named, still stopped.
                if (!c.exists || !c.closing || c.generation != e.generation)
                    continue;
            }
            PlayCameraState &c = m_Cameras[e.playId];
            // Joined without m_ViewLock: the worker takes that lock in OpenDone, and waiting for
            // it with the lock held would block both for good.
            JoinOpener(c);
            m_pCameras->Close(e.playId);
            std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
            // Checked a second time because BindPlayCamera may have taken the object back during
            // the close. It is then kept, and the next check finds its stream closed and opens it
            // again.
            if (c.closing && c.generation == e.generation) {
                m_pCameras->Delete(e.playId);
                c.exists = false;
                c.closing = false;
                c.openedUrl.clear();
                m_RetryList.RemoveRetryInfo(e.playId);
            }
        }
    }
    const auto now = m_Clock ? m_Clock() : std::chrono::steady_clock::now();
    // The first pass sets the due time to now, so its check runs at once.
    if (!m_bConnectStarted) {
        m_bConnectStarted = true;
        m_NextConnect = now;
    }
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(m_MonthLock);
        fresh = m_bWake;
        // The wake-up is used up even if the timed check runs in this pass. Nothing is lost, since
        // the timed check covers panes with openNow too.
        m_bWake = false;
    }
    // With a due time of 10.0 and a pass at 12.3 the next due time is 13.0, and the seconds missed
    // between are not made up.
    if (now >= m_NextConnect) {
        // Absolute seconds: a late pass does not move the ones after it.
        while (m_NextConnect <= now)
            m_NextConnect += std::chrono::seconds(1);
        CheckConnect(false);
    } else if (fresh) {
        CheckConnect(true);
    }
}

void CPlaybackPage::CheckConnect(bool onlyFresh)
{
    // A wake-up concerns server streams, so files advance at timed checks alone.
    if (!onlyFresh)
        AdvanceLocal();
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    for (PlayPane *pane : m_ViewList) {
        const int id = pane->m_nPlayID;
        if (pane->m_nIpcID <= 0 || pane->m_nPlayMode != 0 || !ValidId(id))
            continue;
        PlayCameraState &c = m_Cameras[id];
        // One worker per camera: while opening is set, its result is awaited and no second attempt
        // starts.
        if (!c.exists || c.closing || c.opening)
            continue;
        if (onlyFresh && !pane->openNow)
            continue;
        const bool open = m_pCameras->IsOpen(id);
        const bool finished = open && m_pCameras->IsFinished(id);
        // A stream is stale when the pane has a URL other than the one it was opened with. This
        // makes a new reply replace a stream that still runs well.
        const bool stale = open && !pane->m_szPlayUrl.empty() && pane->m_szPlayUrl != c.openedUrl;
        if (open && !finished && !stale)
            continue;
        // Paused on the server: nothing comes, and that is no failure.
        if (finished && !stale && pane->paused && !pane->openNow)
            continue;
        const int count = m_RetryList.GetRetryNum(id);
        // The count rises by one at each check that gets this far, due or not. The back-off is
        // therefore measured in checks, about one a second, and kPlaybackRetries decides which
        // counts open. openNow skips the wait but is counted as well.
        if (!pane->openNow && !IsRetryDue(count, kPlaybackRetries)) {
            m_RetryList.SetRetryNum(id, count + 1);
            continue;
        }
        // Used up by this attempt; if it fails, later ones follow the back-off.
        pane->openNow = false;
        m_RetryList.SetRetryNum(id, count + 1);
        m_nOpens++;
        if (pane->m_szPlayUrl.empty()) {
            // No URL (no reply yet): a failed attempt.
            QMetaObject::invokeMethod(this, [this, id] {
                for (PlayPane *p : m_ViewList)
                    if (p->m_nPlayID == id && p->tile && p->m_nPlayMode == 0)
                        p->tile->StopForReconnect(1);
            }, Qt::QueuedConnection);
            continue;
        }
        StartOpen(id, pane->m_szPlayUrl, pane->tile ? pane->tile->RenderMode() : 0);
    }
}

void CPlaybackPage::JoinOpener(PlayCameraState &c)
{
    if (!c.opener)
        return;
    // Blocks until the worker has returned. The handle is then freed and cleared, so a second call
    // does nothing.
    cv_thread_join(c.opener);
    cv_free(c.opener);
    c.opener = nullptr;
}

void CPlaybackPage::StartOpen(int playId, const std::string &url, int format)
{
    // Under m_ViewLock.
    PlayCameraState &c = m_Cameras[playId];
    // Joining with the lock held is possible here, unlike in CheckPass: opening is cleared under
    // m_ViewLock in OpenDone, so a caller that holds the lock and sees it clear knows the worker
    // is past its last locked step.
    JoinOpener(c);   // ended: opening is clear
    // Set before the thread exists. Set afterwards, it could overwrite the clearing done by a
    // worker that finished quickly, and the camera would stay marked as opening.
    c.opening = true;
    // The worker reads these fields without a lock. That holds because CheckConnect starts no new
    // opening while the flag is set. The worker is given the address of c, so the entries of
    // m_Cameras must not move meanwhile.
    c.openUrl = url;
    c.openFormat = format;
    c.page = this;
    c.playId = playId;
    c.openGeneration = c.generation;
    c.opener = cv_thread_create(0, [](void *context) -> void * {
        PlayCameraState *s = (PlayCameraState *)context;
        const int r = s->page->m_pCameras->Open(s->playId, s->openUrl, s->openFormat);
        s->page->OpenDone(s->playId, s->openGeneration, r);
        return nullptr;
    }, &c);
    if (!c.opener) {
        // No worker will call OpenDone, so the flag is cleared here; otherwise CheckConnect would
        // pass this camera over from now on.
        c.opening = false;
        ClientDebugPrint(1, "playback id %d: no thread to open its stream", playId);
    }
}

void CPlaybackPage::OpenDone(int playId, uint64_t generation, int result)
{
    std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
    PlayCameraState &c = m_Cameras[playId];
    // Cleared ahead of the early return, because the attempt is over even when its result is no
    // longer wanted.
    c.opening = false;
    // Stopped or replaced meanwhile: the close that follows ends it.
    if (!c.exists || c.closing || c.generation != generation)
        return;
    // Success records the URL for the stale test and ends the back-off. A failure leaves the count
    // standing, so the waits go on from where they were.
    if (result == 0) {
        c.openedUrl = c.openUrl;
        m_RetryList.RemoveRetryInfo(playId);
    }
    // Tiles belong to the window thread, so the result is posted there. Object and generation are
    // tested again on arrival, as a stop may come between.
    QMetaObject::invokeMethod(this, [this, playId, generation, result] {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        PlayCameraState &s = m_Cameras[playId];
        if (!s.exists || s.closing || s.generation != generation)
            return;
        for (PlayPane *p : m_ViewList) {
            if (p->m_nPlayID != playId || p->m_nPlayMode != 0 || !p->tile)
                continue;
            if (result != 0)
                p->tile->StopForReconnect(1);
            else {
                p->tile->StartVideo(1, 0);
                p->m_bVideoStopped = false;
            }
            emit paneChanged(p->m_nViewIndex);
        }
    }, Qt::QueuedConnection);
}

void CPlaybackPage::AdvanceLocal()
{
    // The search runs on the check thread and the playing on the window thread; a Step carries the
    // result across, with its own copy of the record.
    struct Step {
        PlayPane *pane;
        RecordFileDBInfo record;
        int offset;
        bool found;
    };
    std::vector<Step> steps;
    {
        std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
        for (PlayPane *p : m_ViewList) {
            if (p->m_nIpcID < 1 || p->m_nPlayMode != 1 || !p->fileLoaded || !p->m_bPlaying || !p->tile ||
                !p->tile->IsPlayFinish())
                continue;
            Step s{p, RecordFileDBInfo(), 0, false};
            memset(&s.record, 0, sizeof s.record);
            if (!m_bSyncMode) {
                // A single pane goes on with the next record after the stop of the last. The start
                // times are compared so that the ended file is not found and played again.
                s.found = m_Source.BackupRecordFrom(p->m_nIpcID, p->recordStop, 30, &s.record) &&
                          p->recordStart != s.record.MStartDate;
            } else {
                // The moment reached: the ended record's stop; the record that covers it
                // and is not the ended one.
                char next[256];
                // A synchronised pane keeps to the common time: for a stop at 10:09:59 it asks for
                // the record covering 10:10:00. One that began at 10:09:55 is entered at second 5;
                // with none there the pane ends.
                if (DateTimeIncrease(p->recordStop.c_str(), 1, next) == 0 &&
                    m_Source.BackupRecordAt(p->m_nIpcID, next, &s.record) && p->recordStart != s.record.MStartDate) {
                    s.found = true;
                    s.offset = GetTimeTextDiffSeconds(s.record.MStartDate, next);
                }
            }
            // Pushed without a successor as well, since the window thread then has to end the
            // pane.
            steps.push_back(s);
        }
    }
    if (steps.empty())
        return;
    // On the window thread, which owns the tiles' file players.
    QMetaObject::invokeMethod(this, [this, steps] {
        for (const Step &s : steps) {
            // The pane may have been removed or stopped since the step was queued. The pointer is
            // looked up in the list before it is followed.
            if (std::find(m_ViewList.begin(), m_ViewList.end(), s.pane) == m_ViewList.end() || !s.pane->m_bPlaying ||
                !s.pane->fileLoaded)
                continue;
            if (!s.found) {
                std::lock_guard<std::recursive_mutex> hold(m_ViewLock);
                // With no record to go on, the pane is wound up much like a toolbar stop of a
                // file. Clearing fileLoaded also keeps AdvanceLocal from picking it up again.
                s.pane->clock.Reset();
                StopPaneVideo(s.pane);
                s.pane->fileLoaded = false;
                s.pane->m_bPlaying = false;
                Row(s.pane->m_nViewIndex).cursorShown = 0;
                Row(s.pane->m_nViewIndex).cursorSecond = 0;
                m_Calls.push_back("LocalEnd " + std::to_string(s.pane->m_nViewIndex));
                emit paneChanged(s.pane->m_nViewIndex);
                emit rowsChanged();
                continue;
            }
            PlayLocalFile(s.pane, s.record, s.offset);
        }
    }, Qt::QueuedConnection);
}

} // namespace clientcore
