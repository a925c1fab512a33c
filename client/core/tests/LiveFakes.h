// Fakes of the live page's two sides for the workers' tests: a camera layer
// whose opens are scripted (result, delay, the closing flag honoured) and a
// page that writes down every pane effect posted to it.
#pragma once

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveCameraLayer.h"
#include "LivePanes.h"

// Lets the live workers run on their own threads with no camera and no window. A camera's main
// open is a timed wait whose outcome the test sets beforehand; opens are counted per camera and,
// through Busy, over all cameras together. The layer owns the cameras by id and hands out raw
// pointers, which hold until DelCamera or Reset. The panes give the workers the snapshot the test
// published last and turn their posts into lines of text. Flags and scripted values are atomic,
// while the lists, maps and strings are changed under a mutex.
class FakeLiveCamera : public clientcore::ILiveCamera {
public:
    // Scripted by the test.
    std::atomic<int> mainResult{0};    // what OpenMainStreamVideo gives
    std::atomic<int> openDelayMs{0};   // how long an open takes (the closing flag ends it)
    // State, as the camera layer would report it.
    std::atomic<bool> mainOpen{false}, mainFinish{false}, subOwn{false}, subFinish{false};
    std::atomic<bool> closing{false};
    // What happened.
    std::atomic<int> mainOpens{0}, subOpens{0}, closes{0};
    // Opens of this one camera in progress; a peakPerCamera above 1 tells that two openers had the
    // same camera at once.
    std::atomic<int> concurrentOpens{0};
    std::mutex lock;   // guards urls
    std::vector<std::string> urls;

    int SetSmoothStream(int) override { return 0; }
    bool IsMainVideoOpenSuc() override { return mainOpen; }
    // A finish shows just while the stream is open. An open clears mainFinish, so a test sets it
    // after the open.
    bool IsMainVideoFinish() override { return mainOpen && mainFinish; }
    // Returns 0 and leaves the stream open when mainResult is 0 and closing was not raised;
    // otherwise it gives -1 with the stream closed, whatever value mainResult holds. With a delay
    // of 100 ms and closing raised after 20, it ends at the next look, about 5 ms later.
    int OpenMainStreamVideo(const char *url, int) override
    {
        int now = ++concurrentOpens;
        {
            std::lock_guard<std::mutex> hold(lock);
            urls.push_back(url);
            // The maximum is taken under the lock, so two opens at once cannot overwrite each
            // other's peak.
            peakPerCamera = std::max(peakPerCamera, now);
        }
        mainOpens++;
        Busy().Enter();
        bool stopped = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(openDelayMs.load());
        // The time is tested first: with a delay of 0 the loop does not look at closing at all.
        while (std::chrono::steady_clock::now() < end && !(stopped = closing.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Busy().Leave();
        concurrentOpens--;
        // stopped remembers a closing flag that was lowered again since the loop saw it; the
        // second look at closing catches one raised after the loop, or with no delay.
        bool ok = mainResult == 0 && !stopped && !closing;
        mainOpen = ok;
        mainFinish = false;
        return ok ? 0 : -1;
    }
    bool IsSubOwnVideoOpen() override { return subOwn; }
    bool IsSubVideoFinish() override { return subOwn && subFinish; }
    int OpenSubStreamVideo(const char *url, int) override
    {
        subOpens++;
        {
            std::lock_guard<std::mutex> hold(lock);
            urls.push_back(url);
        }
        // The stream counts as the camera's own when its URL contains "/sub". With another URL the
        // call still gives 0, but IsSubOwnVideoOpen is false.
        subOwn = url && strstr(url, "/sub") != nullptr;
        subFinish = false;
        return 0;
    }
    void CloseStreams() override
    {
        // The closing flag is left as it is: while it stays on, the next main open fails.
        closes++;
        mainOpen = subOwn = false;
    }
    void SetClosing(bool on) override { closing = on; }
    // The storage pass's calls: the stopped masks, the blocked flag, the folder.
    int StopSaveAvi(int mask) override
    {
        // The masks add up over the calls: 1 and then 4 leave 5.
        stoppedMasks |= mask;
        return 0;
    }
    int ResetSaveAvi(int flag) override
    {
        blocked = flag != 0;
        return 1;
    }
    int SetSaveDir(const std::string &folder, int) override
    {
        std::lock_guard<std::mutex> hold(lock);
        saveDir = folder;
        return 0;
    }
    std::string SaveDir()
    {
        // The copy is made under the lock, since a worker may be setting the folder meanwhile.
        std::lock_guard<std::mutex> hold(lock);
        return saveDir;
    }
    std::atomic<int> stoppedMasks{0};
    std::atomic<bool> blocked{false};
    std::string saveDir;   // guarded by lock

    std::vector<std::string> Urls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return urls;
    }
    // Written under lock but read directly by the test, so read it once the openers are done.
    int peakPerCamera = 0;

    // Opens in progress over every camera, and their peak.
    struct Counter {
        std::mutex lock;
        int now = 0, peak = 0;
        void Enter()
        {
            std::lock_guard<std::mutex> hold(lock);
            // The caller is counted before the comparison: two overlapping opens leave a peak of
            // 2, and Leave does not lower it.
            peak = std::max(peak, ++now);
        }
        void Leave()
        {
            std::lock_guard<std::mutex> hold(lock);
            now--;
        }
    };
    static Counter &Busy()
    {
        // One counter for the whole test process, made on the first call. Its peak carries over
        // from test to test unless a test sets it back.
        static Counter c;
        return c;
    }
};

class FakeLiveCameraLayer : public clientcore::ILiveCameraLayer {
public:
    clientcore::ILiveCamera *GetCamera(int id) override
    {
        // The hook runs before lock_ is taken, so it may add or delete cameras; under the lock
        // that would deadlock, as std::mutex is not recursive.
        if (onGet)
            onGet(id);
        std::lock_guard<std::mutex> hold(lock_);
        auto it = cameras_.find(id);
        return it == cameras_.end() ? nullptr : it->second.get();
    }
    std::function<void(int)> onGet;   // called as the check asks for a channel's camera
    int AddCamera(int id, const std::string &name, const std::string &ip) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A known id keeps its object and state, yet the call is still written to added_.
        if (!cameras_.count(id))
            cameras_[id].reset(new FakeLiveCamera);
        added_.push_back(std::to_string(id) + " " + name + " " + ip);
        return 0;
    }
    int DelCamera(int id) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        deleted_.push_back(id);
        // The request is noted even for an unknown id, which gives -1. For a known one the object
        // is destroyed, and pointers to it end here.
        return cameras_.erase(id) ? 0 : -1;
    }
    // Forgets every camera (ids come back after a table is emptied).
    void Reset()
    {
        // The camera objects are destroyed too, so no worker may still be using one.
        std::lock_guard<std::mutex> hold(lock_);
        cameras_.clear();
        added_.clear();
        deleted_.clear();
    }
    // The same lookup as GetCamera without the hook, so a test's own look does not set off onGet.
    FakeLiveCamera *Camera(int id)
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = cameras_.find(id);
        return it == cameras_.end() ? nullptr : it->second.get();
    }
    std::vector<std::string> Added()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return added_;
    }
    std::vector<int> Deleted()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return deleted_;
    }

private:
    std::mutex lock_;
    std::map<int, std::unique_ptr<FakeLiveCamera>> cameras_;
    std::vector<std::string> added_;
    std::vector<int> deleted_;
};

class FakeLivePanes : public clientcore::ILivePanes {
public:
    clientcore::LivePanesSnapshot Snapshot() const override
    {
        // The worker gets a copy and so keeps one consistent view while Publish replaces the
        // snapshot.
        std::lock_guard<std::mutex> hold(lock_);
        return snapshot_;
    }
    void Publish(const clientcore::LivePanesSnapshot &s)
    {
        std::lock_guard<std::mutex> hold(lock_);
        snapshot_ = s;
    }
    void PostStopForReconnect(int id) override { Note("stop", id); }
    void PostStartVideo(int id) override { Note("start", id); }
    void PostStartListening(int id) override { Note("listen", id); }
    void PreparePanes(const std::vector<clientcore::LivePaneSetup> &panes) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The new list replaces the last one; prepareCalls_ counts the call even when the list is
        // empty.
        prepared_ = panes;
        prepareCalls_++;
    }
    void RemoveChannelFromPanes(int id) override { Note("removeChannel", id); }
    void RemoveServerFromTree(int id) override { Note("removeServer", id); }
    void RemoveGroupFromTree(int id) override { Note("removeGroup", id); }
    bool RunOnUiThread(const std::function<void()> &work, const std::atomic<int> &run) override
    {
        // The work runs at once on the calling thread and without lock_, so it may call back into
        // the panes. With the run flag at 0 or refuseUi set it is not run, and the caller gets
        // false.
        if (!run.load() || refuseUi)
            return false;
        work();
        return true;
    }

    // Effects since the last call, "stop 3" and so on, in order.
    std::vector<std::string> Effects()
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> out;
        out.swap(effects_);
        return out;
    }
    std::vector<clientcore::LivePaneSetup> Prepared()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return prepared_;
    }
    int PrepareCalls()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return prepareCalls_;
    }
    std::atomic<bool> refuseUi{false};

private:
    void Note(const char *what, int id)
    {
        std::lock_guard<std::mutex> hold(lock_);
        effects_.push_back(std::string(what) + " " + std::to_string(id));
    }
    mutable std::mutex lock_;   // guards everything below
    clientcore::LivePanesSnapshot snapshot_;
    std::vector<std::string> effects_;
    std::vector<clientcore::LivePaneSetup> prepared_;
    int prepareCalls_ = 0;
};
