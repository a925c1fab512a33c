// The live page and its workers, as each sees the other.
//
// The page (client/ui) owns the panes and implements ILivePanes; the workers
// (connection check, view loading, removals, the watchdog and storage turns)
// run on threads of their own and never touch a widget. Pane effects are
// posted by channel id and return at once; work that must run on the UI
// thread and be waited for goes through RunOnUiThread, which gives up as soon
// as the workers' run flag is cleared (the UI thread may be joining them).
#ifndef LIVEPANES_H
#define LIVEPANES_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clientcore {

class CMainFrame;

// What the workers read of the panes, published by the UI thread under a lock
// whenever the layout, a pane's channel, the selection or activation changes.
struct LivePanesSnapshot {
    std::vector<int> shownChannels;   // channel id of each shown pane in index order; 0 = empty
    int selectedChannel = 0;          // channel of the selected pane, 0 when none or empty
    bool pageActive = false;          // the live page is the tab shown
    bool fullScreen = false;          // the page is in full screen (shell opens wait)
};

// One pane to prepare when the views load (a channel with MViewIndex > 0).
struct LivePaneSetup {
    int paneIndex = -1;        // MViewIndex - 1
    int channelId = 0;         // MNvrChannelID
    int viewType = 0;          // the channel's stored view type
    std::wstring cameraName;   // the server's MIPCName
    std::string cameraIp;      // MIPCIP
    int streamType = 0;        // the camera row's MStreamType
};

class ILivePanes {
public:
    virtual ~ILivePanes() = default;

    // Any thread.
    virtual LivePanesSnapshot Snapshot() const = 0;

    // Any thread; queued to the UI thread, applied to every pane showing the channel.
    virtual void PostStopForReconnect(int channelId) = 0;   // "ReConnecting..."
    virtual void PostStartVideo(int channelId) = 0;          // attach to the camera's chosen stream
    virtual void PostStartListening(int channelId) = 0;      // audio on, MAudio 1, listen button follows

    // UI thread only, called through RunOnUiThread by the workers.
    virtual void PreparePanes(const std::vector<LivePaneSetup> &panes) = 0;  // then lays the grid out
    virtual void RemoveChannelFromPanes(int channelId) = 0;  // panes empty, tree item goes
    virtual void RemoveServerFromTree(int serverId) = 0;
    virtual void RemoveGroupFromTree(int groupId) = 0;

    // Runs work on the UI thread and waits for it; false (work not run or not
    // finished waiting) when run was cleared first. Never called on the UI thread.
    virtual bool RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run) = 0;
};

// The page's workers as the page drives them.
class ILiveWorkers {
public:
    virtual ~ILiveWorkers() = default;
    virtual void Start() = 0;              // the page is made: LiveViewThread and LiveTaskThread start
    virtual void Stop() = 0;               // the page goes: run flag cleared, an open in progress
                                           // stopped, every worker joined; safe to call twice
    virtual void RequestLoadViews() = 0;   // the device tree is built: load the views once
    // The pane selection reads a channel's back-off (the retry list) on the UI thread.
    virtual int GetRetryNum(int channelId) = 0;
};

// The workers of the live page over the frame's objects; panes must outlive Stop().
std::unique_ptr<ILiveWorkers> MakeLiveWorkers(CMainFrame &frame, ILivePanes &panes);

// How a page makes its workers (MakeLiveWorkers in the program; tests of the
// widgets alone give workers that open nothing).
using LiveWorkersFactory = std::function<std::unique_ptr<ILiveWorkers>(CMainFrame &, ILivePanes &)>;

} // namespace clientcore

#endif
