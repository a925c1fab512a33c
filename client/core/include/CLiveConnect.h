// The live page's connection check (CheckConnect) and view loading
// (LoadViews), over the frame's databases, the retry list and the live
// camera layer; pane effects go to the page through ILivePanes.
//
// Threads: CheckConnect and LoadViews run on LiveViewThread. A pass decides
// on its own thread which channels to close and which to look at, and hands
// each of those to an opener thread, which runs the channel's open steps
// (main stream with its back-off, sub stream, the panes' restart and
// listening). One job per channel at a time; the hand-out stops as soon as
// a removal is queued, and queued jobs are dropped then (the next pass hands
// them out again). Lock order: m_Lock, then the retry list's or the server
// list's own locks; no lock of ours is held over an open or a post.
#ifndef CLIENTCORE_CLIVECONNECT_H
#define CLIENTCORE_CLIVECONNECT_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "DBRecords.h"
#include "LivePanes.h"

namespace clientcore {

class CClientContext;
class CLiveEvents;
class CLiveRemovals;
class CMySQLConfig;
class CQmLog;
class CRetryList;
class CServerDatabases;
class ILiveCamera;
class ILiveCameraLayer;

struct LiveConnectParts {
    CClientContext &context;       // ready, reconnect-all, render, smooth and mute-all flags
    CMySQLConfig &localDb;
    CServerDatabases &databases;
    CRetryList &retries;
    CLiveRemovals &removals;
    CQmLog &log;
    CLiveEvents &events;
    ILiveCameraLayer &cameras;
    ILivePanes &panes;
};

// Longest stream URL opened; a longer one is refused (the camera layer keeps 255 bytes).
enum { LIVE_URL_MAX_BYTES = 255 };

class CLiveConnect {
public:
    enum { DEFAULT_OPENERS = 8, MAX_OPENERS = 64 };

    // openers: the number of opener threads (1..64).
    CLiveConnect(const LiveConnectParts &parts, int openers);
    ~CLiveConnect();
    CLiveConnect(const CLiveConnect &) = delete;
    CLiveConnect &operator=(const CLiveConnect &) = delete;

    // One pass over every channel. force 0 looks only at channels with a pane.
    void CheckConnect(int force);
    // Camera objects for the running channels, then the panes prepared on the
    // UI thread (waited for while run is set). 0, or -1 when the channels
    // cannot be read (the panes are laid out all the same).
    int LoadViews(const std::atomic<int> &run);

    // Until no job is queued or running (tests, and the removals).
    void WaitOpeners();
    // The channel's job is dropped or, when running, its open stopped and
    // waited for; for a camera object about to go. No job of it is handed out
    // until Release.
    void HoldChannel(int channelId);
    void Release(int channelId);
    // Every open in progress stopped, the openers joined. Safe twice.
    void Stop();

    std::atomic<int> selectedReconnecting{0};   // the selected pane's channel is reopening
    std::atomic<int> stage{0};                  // diagnostic step number of the last open

private:
    struct Job {
        NvrChannelRow channel;
        ILiveCamera *camera;
    };
    void OpenerThread();
    void HandOut(const NvrChannelRow &channel, ILiveCamera *camera);
    // Steps 6 to 12 of the check for one channel, on an opener.
    void RunChannel(const NvrChannelRow &channel, ILiveCamera *camera);
    // Closes a channel that must not run; its panes stop when it was open.
    void CloseChannel(int channelId);
    void DropQueuedLocked();
    // The workers are going or the channel is held: an open that failed was stopped.
    bool Stopped(int channelId);

    LiveConnectParts m_Parts;
    std::mutex m_Lock;                 // guards everything below
    std::condition_variable m_Changed;
    std::deque<Job> m_Queue;
    std::map<int, ILiveCamera *> m_Running;   // channel -> camera being worked on
    std::map<int, int> m_Held;                // channels not handed out (count of holders)
    bool m_bStopping = false;
    std::vector<std::thread> m_Openers;
};

} // namespace clientcore

#endif
