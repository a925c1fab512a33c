// A camera for the tile tests: the later camera library's rules for viewers
// (16 extra viewers called under the camera's lock, then the exclusive one;
// clears that wait for a call in progress; no disabling while extra viewers
// remain; the motion count) with frames delivered by a thread of the test's.
#pragma once

#include <string.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CallbackSlot.h"
#include "FrameSlot.h"
#include "TileCamera.h"

namespace tiletest {

// Tests drive this camera by hand: they set viewers and decoding through the interface, push
// frames with the Deliver functions or StartFlow, and read back what was recorded. Extra viewers
// and decoding state share lock_, which Deliver holds while it calls the extra viewers, so a
// RemoveCallback from another thread returns only when that round is over.
class FakeTileCamera : public clientcore::ITileCamera {
public:
    explicit FakeTileCamera(bool singleStream = false) : single_(singleStream) {}
    // The flow thread uses the members and must end before they go; destroying a joinable
    // std::thread would also terminate the program.
    ~FakeTileCamera() override { StopFlow(); }

    int SetVideoBufCallBack(clientcore::TileVideoCallBack cb, void *user) override
    {
        video_.Set(cb, user);
        return 0;
    }
    int SetAudioBufCallBack(clientcore::TileAudioCallBack cb, void *user) override
    {
        audio_.Set(cb, user);
        return 0;
    }
    bool HasVideoBufCallBack() override { return video_.IsSet(); }
    int AddCallback(clientcore::TileVideoCallBack cb, void *user) override
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (viewers_.size() >= MAX_EXTRA_VIEWERS)
            return -1;
        viewers_.push_back({cb, user});
        return 0;
    }
    int RemoveCallback(void *user) override
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // Removes the first viewer with this user pointer only, and an unknown pointer also gives
        // 0.
        for (size_t i = 0; i < viewers_.size(); i++)
            if (viewers_[i].second == user) {
                viewers_.erase(viewers_.begin() + long(i));
                break;
            }
        return 0;
    }
    bool IsExistCallback() override
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        return !viewers_.empty();
    }
    int SetDecodeEnable(bool main, bool enable) override
    {
        // A refused call returns before decodeCalls_ is written, so the record holds accepted
        // calls only.
        if (!enable && IsExistCallback())
            return -1;
        std::lock_guard<std::recursive_mutex> g(lock_);
        // With a single stream, a request for the sub stream lands on main and is recorded that
        // way.
        const bool target = main || single_;
        decodeCalls_.push_back({target, enable});
        // Enabling one stream switches the other off, so at most one decodes. Disabling touches
        // only its own stream.
        if (enable) {
            decodingMain_ = target;
            decodingSub_ = !target;
        } else if (target) {
            decodingMain_ = false;
        } else {
            decodingSub_ = false;
        }
        return 0;
    }
    bool IsSingleStream() override { return single_; }
    int SetFrameGate(bool on) override
    {
        gate_ = on;
        return 0;
    }
    bool IsMainVideoFinish() override { return false; }
    int GetMotionCount() override { return motion_.load(); }
    bool DecMotionCount() override
    {
        int n = motion_.load();
        // A failed exchange reloads n, so the loop retries with the current count, and the count
        // is not taken below zero by competing callers.
        while (n > 0)
            if (motion_.compare_exchange_weak(n, n - 1))
                return true;
        return false;
    }
    int GetRecordState() override { return recordState_; }
    int GetCameraId() override { return 7; }
    std::string GetIpText() override { return "10.0.0.7"; }
    std::string GetMainUrl() override { return mainUrl_; }
    float getNetRate() override { return 512.0f; }
    int GetMainVideoCodec() override { return 0; }
    int SetSmoothStream(int) override { return 0; }
    int OpenMainStreamVideo(const char *url, int) override
    {
        mainUrl_ = url;
        opens_++;
        return 0;
    }
    int SetSaveDir(const std::string &folder, int) override
    {
        saveDir_ = folder;
        return 0;
    }
    int StartSaveAvi(int) override { return 0; }
    int StopSaveAvi(int) override { return 0; }
    int SaveImage(int, int) override { return 0; }

    // One frame to every viewer, on the calling thread (the camera's decoder).
    void Deliver(const unsigned char *frame, int width, int height)
    {
        // A closed gate drops the frame for extra viewers and the exclusive one alike.
        if (!gate_)
            return;
        unsigned char *f = const_cast<unsigned char *>(frame);
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            // The loop runs over a copy, because the lock is recursive and a viewer may add or
            // remove callbacks from inside its call. A viewer removed during the round can still
            // get this frame.
            for (auto &v : std::vector<std::pair<clientcore::TileVideoCallBack, void *>>(viewers_))
                v.first(this, v.second, f, width, height);
        }
        // Called after lock_ is released, so the exclusive viewer does not hold up calls that need
        // the lock.
        video_.Call(this, f, width, height);
    }
    void DeliverAudio(unsigned short *samples, int count) { audio_.Call(this, samples, count); }

    // n frames of a grey picture on a thread of its own, waited for. The
    // buffer holds a frame of either output format.
    void DeliverOnThread(int n, int width = 64, int height = 48)
    {
        std::vector<unsigned char> frame(clientcore::FrameBytes(clientcore::FRAME_BGR24, width, height), 128);
        std::thread t([&] {
            for (int i = 0; i < n; i++)
                Deliver(frame.data(), width, height);
        });
        // On return, all n frames have been through the viewers. An extra viewer's callback must
        // not call this: its thread holds lock_, the new thread would wait for it and the join
        // would not end.
        t.join();
    }

    // Frames without end on a thread, until StopFlow.
    void StartFlow(int width = 64, int height = 48)
    {
        // Set before the thread starts, or its loop could see false and end at once.
        run_ = true;
        // Call StopFlow before a second StartFlow, as assigning to a thread that is still joinable
        // terminates the program.
        flow_ = std::thread([this, width, height] {
            std::vector<unsigned char> frame(clientcore::FrameBytes(clientcore::FRAME_BGR24, width, height), 16);
            while (run_.load()) {
                Deliver(frame.data(), width, height);
                std::this_thread::yield();
            }
        });
    }
    void StopFlow()
    {
        run_ = false;
        // May be called repeatedly or without a flow. It waits for the frame in progress, so it
        // must not be called from a viewer on the flow thread, which cannot join itself.
        if (flow_.joinable())
            flow_.join();
    }

    std::vector<std::pair<bool, bool>> DecodeCalls()
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // A copy, so the test can examine it while other threads go on recording.
        return decodeCalls_;
    }
    void ClearDecodeCalls()
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        decodeCalls_.clear();
    }
    bool DecodingAny()
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        return decodingMain_ || decodingSub_;
    }

    // Raised directly by tests and taken down by DecMotionCount.
    std::atomic<int> motion_{0};
    int recordState_ = -1;
    std::string mainUrl_;
    std::string saveDir_;
    int opens_ = 0;

private:
    const bool single_;
    std::recursive_mutex lock_;   // the camera's lock: viewers, decoding
    std::vector<std::pair<clientcore::TileVideoCallBack, void *>> viewers_;
    camlink::CallbackSlot<clientcore::TileVideoCallBack> video_;
    camlink::CallbackSlot<clientcore::TileAudioCallBack> audio_;
    // Each pair is the stream actually used, true for main, and whether it was enabled.
    std::vector<std::pair<bool, bool>> decodeCalls_;
    bool decodingMain_ = false, decodingSub_ = false;
    std::atomic<bool> gate_{true};
    std::atomic<bool> run_{false};
    std::thread flow_;
};

} // namespace tiletest
