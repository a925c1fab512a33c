/*
 * Turns each pane effect posted by the live workers into a printed line and keeps one frame
 * counter registered with the camera of each started channel. Starting a pane first drops the
 * channel's earlier counter, then switches decoding on and registers a new one; stopping, removing
 * and destruction unregister it. The counters and the pane snapshot share one mutex, and no camera
 * is called while it is held.
 */
#include "LivePrinter.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include "CameraManagers.h"
#include "EventPrinter.h"
#include "IpCamera.h"
#include "IpCameraManager.h"

using namespace clientcore;

LivePrinter::~LivePrinter()
{
    DetachAll();
}

LivePanesSnapshot LivePrinter::Snapshot() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Snapshot;
}

int LivePrinter::CountFrame(void *, void *user, unsigned char *, int, int)
{
    // The user pointer is the Counter given to AddCallback. The increment is atomic, so a frame
    // never waits for m_Lock.
    static_cast<Counter *>(user)->frames++;
    return 0;
}

void LivePrinter::Detach(int channelId)
{
    // Declared outside the locked block so that the counter outlives its map entry and is freed
    // only on return, after RemoveCallback.
    std::unique_ptr<Counter> counter;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto it = m_Started.find(channelId);
        if (it == m_Started.end())
            return;
        counter = std::move(it->second);
        m_Started.erase(it);
    }
    camlink::CIpCameraManager *manager = LiveCameraManager();
    camlink::CIpCamera *camera = manager ? manager->GetIpCamera(channelId) : nullptr;
    if (camera)
        camera->RemoveCallback(counter.get());
}

void LivePrinter::DetachAll()
{
    // Detach locks m_Lock itself and erases from m_Started, so the ids are copied first and the
    // lock is released before the second loop.
    std::vector<int> channels;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        for (auto &s : m_Started)
            channels.push_back(s.first);
    }
    for (int ch : channels)
        Detach(ch);
}

void LivePrinter::PostStopForReconnect(int channelId)
{
    Detach(channelId);
    PrintLine("pane stop channel=%d", channelId);
}

void LivePrinter::PostStartVideo(int channelId)
{
    // Without this, a second start of the same channel would free a counter that the camera still
    // calls.
    Detach(channelId);
    camlink::CIpCameraManager *manager = LiveCameraManager();
    camlink::CIpCamera *camera = manager ? manager->GetIpCamera(channelId) : nullptr;
    if (camera) {
        auto counter = std::make_unique<Counter>();
        counter->channel = channelId;
        camera->SetDecodeEnable(true, true);
        if (camera->AddCallback(CountFrame, counter.get()) == 0) {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Started[channelId] = std::move(counter);
        }
    }
    PrintLine("pane start channel=%d", channelId);
}

void LivePrinter::PostStartListening(int channelId)
{
    PrintLine("pane listen channel=%d", channelId);
}

void LivePrinter::PreparePanes(const std::vector<LivePaneSetup> &panes)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Snapshot = LivePanesSnapshot();
    m_Snapshot.pageActive = true;
    for (const LivePaneSetup &p : panes) {
        // Gaps are filled with 0: index 2 on an empty list gives size 3, with zeros at 0 and 1.
        if (p.paneIndex >= (int)m_Snapshot.shownChannels.size())
            m_Snapshot.shownChannels.resize(p.paneIndex + 1, 0);
        m_Snapshot.shownChannels[p.paneIndex] = p.channelId;
        PrintLine("pane prepared channel=%d index=%d type=%d", p.channelId, p.paneIndex, p.streamType);
    }
}

void LivePrinter::RemoveChannelFromPanes(int channelId)
{
    Detach(channelId);
    PrintLine("pane removed channel=%d", channelId);
}

void LivePrinter::RemoveServerFromTree(int serverId)
{
    PrintLine("tree removed server=%d", serverId);
}

void LivePrinter::RemoveGroupFromTree(int groupId)
{
    PrintLine("tree removed group=%d", groupId);
}

// Must be called from a thread other than the UI thread, whose event loop has to run the queued
// job. False means only that the wait was given up; the job stays queued and may still run, which
// is why the flag and the copy of the work are shared.
bool LivePrinter::RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run)
{
    auto done = std::make_shared<std::atomic<int>>(0);
    auto job = std::make_shared<std::function<void()>>(work);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [done, job] {
            (*job)();
            *done = 1;
        },
        Qt::QueuedConnection);
    // The UI thread may be joining the workers: give up once run is cleared.
    while (!done->load()) {
        if (!run.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void LivePrinter::PrintFrames()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    for (auto &s : m_Started)
        PrintLine("frames channel=%d count=%ld", s.first, s.second->frames.load());
}
