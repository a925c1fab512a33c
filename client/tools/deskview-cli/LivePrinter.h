// The live page's panes without widgets, for deskview-cli's "live" command:
// every pane effect the workers post is printed, and a started pane counts
// the frames of its channel's camera as a tile would receive them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "LivePanes.h"

class LivePrinter : public clientcore::ILivePanes {
public:
    ~LivePrinter() override;

    clientcore::LivePanesSnapshot Snapshot() const override;
    void PostStopForReconnect(int channelId) override;
    void PostStartVideo(int channelId) override;
    void PostStartListening(int channelId) override;
    void PreparePanes(const std::vector<clientcore::LivePaneSetup> &panes) override;
    void RemoveChannelFromPanes(int channelId) override;
    void RemoveServerFromTree(int serverId) override;
    void RemoveGroupFromTree(int groupId) override;
    bool RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run) override;

    // Called on the UI thread: one line per started pane with its frames so far.
    void PrintFrames();
    // Every pane lets its camera go (before the cameras are deleted).
    void DetachAll();

private:
    struct Counter {
        int channel = 0;
        std::atomic<long> frames{0};
    };
    static int CountFrame(void *camera, void *user, unsigned char *frame, int width, int height);
    void Detach(int channelId);

    mutable std::mutex m_Lock;   // guards everything below
    clientcore::LivePanesSnapshot m_Snapshot;
    std::map<int, std::unique_ptr<Counter>> m_Started;
};
