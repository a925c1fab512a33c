/*
 * Keeps the live cameras' streams in line with the local channel table. CheckConnect makes one
 * pass over the channels, closes those that may not run and queues the others; a few opener
 * threads take the jobs and open the streams in RunChannel, as an open can take seconds. m_Lock
 * guards the queue, the running opens, the holds and the stop flag, and m_Changed announces
 * changes to them. HoldChannel and Release bracket work on a camera that no open may disturb.
 * LoadViews makes the camera objects and assigns the panes, and CheckConnect skips a channel that
 * has no camera object yet.
 */
#include "CLiveConnect.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <set>

#include <QString>

#include "CClientContext.h"
#include "CLiveEvents.h"
#include "CLiveRemovals.h"
#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "CRetryList.h"
#include "CServerDatabases.h"
#include "ClientDebugPrint.h"
#include "LiveCameraLayer.h"
#include "QmLogRow.h"
#include "RowList.h"
#include "StreamUrls.h"

namespace clientcore {

namespace {

// Pane places run from 1 to this number; 0 means the channel has no pane.
enum { MAX_PANES = 64 };

// Uses localtime_r, as several openers may format a time at once and localtime shares one buffer.
// A tm_year of 124 and a tm_mon of 2 start the text with 2024-03.
std::string LocalTimeText()
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char text[32];
    snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

bool Shows(const LivePanesSnapshot &snapshot, int channelId)
{
    return std::find(snapshot.shownChannels.begin(), snapshot.shownChannels.end(), channelId) !=
           snapshot.shownChannels.end();
}

} // namespace

CLiveConnect::CLiveConnect(const LiveConnectParts &parts, int openers) : m_Parts(parts)
{
    // Keeps the number within 1 and MAX_OPENERS; asking for 0 still gives one thread, without
    // which queued jobs would never run.
    openers = std::max(1, std::min((int)MAX_OPENERS, openers));
    for (int i = 0; i < openers; i++)
        m_Openers.emplace_back([this] { OpenerThread(); });
}

CLiveConnect::~CLiveConnect()
{
    Stop();
}

void CLiveConnect::Stop()
{
    std::vector<std::thread> openers;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_bStopping = true;
        DropQueuedLocked();
        // The opens in progress give up at once (the engine's closing flag).
        for (auto &running : m_Running)
            running.second->SetClosing(true);
        // Swapped out under the lock, so a second Stop finds no threads to join. The joins come
        // after the lock is released, because an opener needs it to finish its job.
        openers.swap(m_Openers);
    }
    m_Changed.notify_all();
    for (std::thread &t : openers)
        t.join();
}

// The caller holds m_Lock. Opens already running are not touched; the notice wakes a WaitOpeners
// that was waiting for the queue to empty.
void CLiveConnect::DropQueuedLocked()
{
    m_Queue.clear();
    m_Changed.notify_all();
}

// Returns once nothing is queued or running. A job passes from the queue to m_Running within one
// hold of the lock, so it cannot slip through unseen in between.
void CLiveConnect::WaitOpeners()
{
    std::unique_lock<std::mutex> hold(m_Lock);
    m_Changed.wait(hold, [&] { return m_Queue.empty() && m_Running.empty(); });
}

// Keeps openers off a channel: it bars new jobs, drops queued ones, tells a running open to give
// up and waits until it has ended. Each call needs a matching Release. The opener that is running
// the channel must not call this, as it would wait for itself.
void CLiveConnect::HoldChannel(int channelId)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    // Raised before the wait, so HandOut cannot queue the channel again meanwhile. Holds are
    // counted: after two of them, the first Release leaves the channel held.
    m_Held[channelId]++;
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [&](const Job &j) { return j.channel.MNvrChannelID == channelId; }),
                  m_Queue.end());
    auto running = m_Running.find(channelId);
    if (running != m_Running.end())
        running->second->SetClosing(true);
    m_Changed.wait(hold, [&] { return m_Running.count(channelId) == 0; });
}

void CLiveConnect::Release(int channelId)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto held = m_Held.find(channelId);
        if (held != m_Held.end() && --held->second <= 0) {
            m_Held.erase(held);
            // During a stop the closing flag stays set, so the opens still running keep giving up.
            last = !m_bStopping;
        }
    }
    // An open the hold stopped left the camera closing; it opens again later.
    ILiveCamera *camera = last ? m_Parts.cameras.GetCamera(channelId) : nullptr;
    if (camera)
        camera->SetClosing(false);
}

// Tells RunChannel whether a failed open was cut short on purpose or the camera really failed.
bool CLiveConnect::Stopped(int channelId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_bStopping || m_Held.count(channelId) != 0;
}

// Queues an open unless the channel is held, running or already queued. The job keeps a bare
// camera pointer, so whoever destroys a camera has to hold its channel first.
void CLiveConnect::HandOut(const NvrChannelRow &channel, ILiveCamera *camera)
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        int id = channel.MNvrChannelID;
        if (m_bStopping || m_Held.count(id) || m_Running.count(id))
            return;   // one open per camera: the one in progress decides
        for (const Job &j : m_Queue)
            if (j.channel.MNvrChannelID == id)
                return;
        m_Queue.push_back({channel, camera});
    }
    // Openers, HoldChannel and WaitOpeners all wait on this one condition, so waking a single
    // thread might wake the wrong one.
    m_Changed.notify_all();
}

void CLiveConnect::OpenerThread()
{
    std::unique_lock<std::mutex> hold(m_Lock);
    for (;;) {
        m_Changed.wait(hold, [&] { return m_bStopping || !m_Queue.empty(); });
        if (m_bStopping)
            return;
        // A queued removal is served first: the rest waits for the next pass.
        if (!m_Parts.removals.Empty()) {
            // The dropped jobs are not lost, since a later CheckConnect queues them again from the
            // channel table.
            DropQueuedLocked();
            continue;
        }
        Job job = m_Queue.front();
        m_Queue.pop_front();
        // Entered before the lock is released, so from here on HoldChannel can find the camera and
        // stop its open.
        m_Running[job.channel.MNvrChannelID] = job.camera;
        hold.unlock();
        RunChannel(job.channel, job.camera);
        hold.lock();
        m_Running.erase(job.channel.MNvrChannelID);
        m_Changed.notify_all();
    }
}

// The hold makes sure that no opener is using the camera while its streams are closed. It is
// released even when there is no camera object.
void CLiveConnect::CloseChannel(int channelId)
{
    HoldChannel(channelId);
    ILiveCamera *camera = m_Parts.cameras.GetCamera(channelId);
    if (camera) {
        // Has to be read before CloseStreams; a channel that was not open needs no stopped panes
        // and no state signal.
        bool wasOpen = camera->IsMainVideoOpenSuc();
        camera->CloseStreams();
        // The panes would keep the last picture of a stream that is gone.
        if (wasOpen) {
            m_Parts.panes.PostStopForReconnect(channelId);
            emit m_Parts.events.liveChannelState(2, channelId);
        }
    }
    Release(channelId);
}

// Makes one pass over the local channels. A channel without a pane is opened only with force;
// without it the channel is left as it is, neither opened nor closed.
void CLiveConnect::CheckConnect(int force)
{
    RowList list;
    m_Parts.localDb.DBGetAllNvrChannel(list.list);
    std::vector<NvrChannelRow> channels = list.Rows<NvrChannelRow>();
    CClientContext &context = m_Parts.context;
    for (const NvrChannelRow &channel : channels) {
        // Changed settings close all channels at once, and the rest of the pass then hands them
        // out again from the present one on. Their retry counts go too, so the reopening does not
        // wait out earlier failures.
        if (context.bLocalSettingsChanged.load() == 1) {
            for (const NvrChannelRow &c : channels) {
                m_Parts.retries.RemoveRetryInfo(c.MNvrChannelID);
                CloseChannel(c.MNvrChannelID);
            }
            context.bLocalSettingsChanged = 0;
        }
        int id = channel.MNvrChannelID;
        NvrRow server;
        memset(&server, 0, sizeof server);
        bool serverRead = m_Parts.localDb.DBGetNvrInfoByNvrID(channel.MNvrID, &server) == 0;
        // A server whose row cannot be read is treated like one that is not connected. Dropping
        // the retry count lets the channel start afresh when it is allowed again.
        if (channel.MStatus == 0 || !serverRead || server.MStatus != 1) {
            m_Parts.retries.RemoveRetryInfo(id);
            CloseChannel(id);
        } else if (force != 0 || channel.MViewIndex > 0) {
            ILiveCamera *camera = m_Parts.cameras.GetCamera(id);
            if (camera) {
                camera->SetSmoothStream(context.nSmoothMode.load());
                HandOut(channel, camera);
            }
        }
        // The removal queue is served first; the next pass starts again.
        if (!m_Parts.removals.Empty())
            break;
    }
}

// Runs on an opener thread without m_Lock. It opens the main stream if it is closed or has ended,
// reads the camera's row, then opens the sub stream if needed and starts the panes on the stream
// MStreamType selects.
void CLiveConnect::RunChannel(const NvrChannelRow &channel, ILiveCamera *camera)
{
    const int id = channel.MNvrChannelID;
    ILivePanes &panes = m_Parts.panes;
    CLiveEvents &events = m_Parts.events;
    CClientContext &context = m_Parts.context;
    const int renderMode = context.bDirect3D.load();
    LivePanesSnapshot snapshot = panes.Snapshot();
    const bool selected = snapshot.selectedChannel == id && id > 0;
    bool shown = Shows(snapshot, id);

    bool mainOpen = camera->IsMainVideoOpenSuc();
    bool attempted = !mainOpen || camera->IsMainVideoFinish();
    bool openedNow = false;
    if (attempted) {
        // A stream that ended leaves its panes on their last picture otherwise.
        if (mainOpen) {
            panes.PostStopForReconnect(id);
            emit events.liveChannelState(2, id);
        }
        if (selected)
            selectedReconnecting = 1;
        int count = m_Parts.retries.GetRetryNum(id);
        // The wait after a failure is measured in runs, not in time: a run that is not yet due
        // only raises the count by one.
        if (!IsRetryDue(count)) {
            m_Parts.retries.SetRetryNum(id, count + 1);
            ClientDebugPrint(1, "================UpdateRetryNum   RetryCamera nId:%d  WaitTime:%d", id,
                             count + 1 > CRetryList::MAX_RETRY_COUNT ? 0 : count + 1);
            return;
        }
        StreamUrl url = BuildStreamUrl(m_Parts.databases, m_Parts.localDb, channel, 0, &events);
        // The retry count stays as it was, so the next run tries to build the URL again without a
        // wait.
        if (url.Empty())
            return;
        // Refused before the open and without raising the count. The log gets logUrl, not the URL
        // itself.
        if (url.url.size() > LIVE_URL_MAX_BYTES) {
            ClientDebugPrint(1, "channel %d: main stream URL of %zu bytes refused (at most %d): %s", id,
                             url.url.size(), (int)LIVE_URL_MAX_BYTES, url.logUrl.c_str());
            emit events.liveChannelState(2, id);
            return;
        }
        stage = 12;
        ClientDebugPrint(1, "%s=======Open Url Start: %s", LocalTimeText().c_str(), url.logUrl.c_str());
        int opened = camera->OpenMainStreamVideo(url.url.c_str(), renderMode);
        ClientDebugPrint(1, "%s=======Open Url End: %s", LocalTimeText().c_str(), url.logUrl.c_str());
        stage = 13;
        // Has to be tested before the failure branch, or each deliberate close would write a
        // disconnect row and raise the retry count.
        if (opened != 0 && Stopped(id))
            return;   // the close or the removal stopped it: no failure of the camera
        if (opened != 0) {
            panes.PostStopForReconnect(id);
            stage = 14;
            m_Parts.log.WriteLog(LOG_TYPE_ALARM, LOG_FUN_DISCONNECT, LOG_OBJ_CAMERA, channel.MNvrIpcName);
            stage = 15;
            m_Parts.retries.SetRetryNum(id, count + 1);
            emit events.liveChannelState(2, id);
        } else {
            emit events.restoreViewStream(id);
            m_Parts.retries.RemoveRetryInfo(id);
            openedNow = true;
            emit events.liveChannelState(1, id);
        }
    } else {
        emit events.liveChannelState(1, id);
    }

    // An open takes seconds: which panes show the channel now, not before it
    // (a pane it moved to meanwhile would stay stopped for good).
    if (openedNow) {
        snapshot = panes.Snapshot();
        shown = Shows(snapshot, id);
    }

    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    {
        // The handle is fetched and used within one hold of the databases' lock, which is released
        // before anything is posted to the panes.
        std::lock_guard<std::recursive_mutex> hold(m_Parts.databases.Lock());
        CServerDatabases::Handle db = m_Parts.databases.GetServerDB(channel.MNvrID, 1);
        if (!db || db->DBGetIpcByID(channel.MNvrIpcID, &row) != 0) {
            if (!db)
                emit events.liveChannelState(2, id);
            return;
        }
    }
    if (openedNow) {
        if (selected)
            selectedReconnecting = 0;
        // With stream type 0 the panes show the main stream and can start now; types 1 and 2 wait
        // for the sub stream below.
        if (row.MStreamType == 0 && snapshot.pageActive) {
            panes.PostStartVideo(id);
            if (channel.MAudio != 0 && shown) {
                context.bMuteAll = 0;
                panes.PostStartListening(id);
            }
        }
    }
    // The main stream was tried and failed, so no sub stream is opened; from here on the main is
    // open.
    if (!openedNow && attempted)
        return;

    bool subOpenedNow = false;
    if (!camera->IsSubOwnVideoOpen() || camera->IsSubVideoFinish()) {
        StreamUrl sub = BuildStreamUrl(m_Parts.databases, m_Parts.localDb, channel, 1, nullptr);
        // An over-long sub URL leaves the camera on its main stream.
        std::string subUrl = sub.url.size() > LIVE_URL_MAX_BYTES ? std::string() : sub.url;
        stage = 200;
        stage = 210;
        camera->OpenSubStreamVideo(subUrl.c_str(), renderMode);
        stage = 220;
        // Set whatever the open gave, which is why IsSubOwnVideoOpen is asked again before the
        // panes start.
        subOpenedNow = true;
    }
    if ((row.MStreamType == 1 || row.MStreamType == 2) && snapshot.pageActive && shown) {
        // Panes stopped for the main's reopen start again on a sub stream
        // that outlived it, as after a sub stream reopened now.
        if ((subOpenedNow || openedNow) && camera->IsSubOwnVideoOpen())
            panes.PostStartVideo(id);
        if (channel.MAudio != 0) {
            context.bMuteAll = 0;
            panes.PostStartListening(id);
        }
    }
}

// Picks the channels that may run, settles their pane places, makes their cameras and has the UI
// thread prepare the panes. It gives -1 if the channel list could not be read, and 0 otherwise,
// also when run is cleared and it leaves early.
int CLiveConnect::LoadViews(const std::atomic<int> &run)
{
    DBReadStatus status = DBReadStatus::Failed;
    RowList list;
    m_Parts.localDb.DBGetAllNvrChannel(list.list, &status);
    std::vector<NvrChannelRow> channels = list.Rows<NvrChannelRow>();
    std::vector<LivePaneSetup> setups;

    // Which channels run, and the places their panes keep.
    struct Loaded {
        NvrChannelRow channel;
        IpcDevInfo camera;
    };
    std::vector<Loaded> loaded;
    for (const NvrChannelRow &channel : channels) {
        if (!run.load())
            return 0;
        CServerDatabases::Handle db = m_Parts.databases.GetServerDB(channel.MNvrID, 0);
        if (!db)
            continue;
        Loaded l;
        l.channel = channel;
        memset(&l.camera, 0, sizeof l.camera);
        NvrRow server;
        memset(&server, 0, sizeof server);
        if (db->DBGetIpcByID(channel.MNvrIpcID, &l.camera) != 0 ||
            m_Parts.localDb.DBGetNvrInfoByNvrID(channel.MNvrID, &server) != 0)
            continue;
        // The server, the channel and the camera must all be on; others get neither a camera nor a
        // pane here.
        if (server.MStatus == 1 && channel.MStatus == 1 && l.camera.MEnable == 1)
            loaded.push_back(l);
    }
    // A place outside 1..64, or one another channel holds already, becomes the
    // first free place, and the row keeps it.
    std::set<int> held;
    std::vector<bool> keeps(loaded.size(), false);
    // Valid places are claimed before any free one is given out, so a stray channel cannot take a
    // place that a later one rightly holds. With indexes 3, 3, 70 and 0, the first 3 stays, the
    // second becomes 1, 70 becomes 2 and 0 stays without a pane.
    for (size_t i = 0; i < loaded.size(); i++) {
        int index = loaded[i].channel.MViewIndex;
        if (index >= 1 && index <= MAX_PANES && held.insert(index).second)
            keeps[i] = true;
    }
    for (size_t i = 0; i < loaded.size(); i++) {
        NvrChannelRow &channel = loaded[i].channel;
        if (channel.MViewIndex == 0 || keeps[i])
            continue;
        // Stays 0 when all 64 places are held; the channel then loses its pane but still gets a
        // camera.
        int place = 0;
        for (int p = 1; p <= MAX_PANES && !place; p++)
            if (!held.count(p))
                place = p;
        ClientDebugPrint(1, "channel %d: pane place %d taken or out of range, given %d", channel.MNvrChannelID,
                         channel.MViewIndex, place);
        channel.MViewIndex = place;
        if (place)
            held.insert(place);
        NvrChannelRow stored;
        if (m_Parts.localDb.DBGetNvrChannelByID(channel.MNvrChannelID, &stored) == 0) {
            // Only the place changes in the stored row, which was read again just before.
            stored.MViewIndex = place;
            m_Parts.localDb.DBModifyNvrChannelByID(channel.MNvrChannelID, &stored);
        }
    }
    for (const Loaded &l : loaded) {
        // AddChannelCamera: the object, then the pane's set-up.
        const NvrChannelRow &channel = l.channel;
        if (m_Parts.cameras.AddCamera(channel.MNvrChannelID, l.camera.MIPCName, l.camera.MIPCIP) != 0) {
            ClientDebugPrint(1, "channel %d: the camera object cannot be made", channel.MNvrChannelID);
            continue;
        }
        if (channel.MViewIndex <= 0)
            continue;
        LivePaneSetup setup;
        // Places count from 1 and panes from 0, so place 1 is pane 0 and place 64 is pane 63.
        setup.paneIndex = channel.MViewIndex - 1;
        setup.channelId = channel.MNvrChannelID;
        setup.viewType = m_Parts.localDb.DBGetNvrChannelViewType(channel.MNvrChannelID);
        setup.cameraName = QString::fromUtf8(l.camera.MIPCName).toStdWString();
        setup.cameraIp = l.camera.MIPCIP;
        setup.streamType = l.camera.MStreamType;
        setups.push_back(setup);
    }
    ILivePanes &panes = m_Parts.panes;
    // The lambda refers to the local setups, so it must have finished, or never run, by the time
    // this call returns.
    panes.RunOnUiThread([&panes, &setups] { panes.PreparePanes(setups); }, run);
    return status == DBReadStatus::Failed ? -1 : 0;
}

} // namespace clientcore
