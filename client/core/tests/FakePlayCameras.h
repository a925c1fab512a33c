// Playback cameras for the page's tests: opens succeed or fail on demand,
// or hang as on a server that does not answer (until the camera's closing
// flag or 10 s), streams end on demand, every open is written down.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeTileCamera.h"
#include "PlaybackStreams.h"

// One mutex guards the maps and counters, and the hanging Open waits on wake with that mutex
// released, so other calls still get through. The order for ending a hang is SetClosing, then the
// return of Open with -1.
class FakePlayCameras : public clientcore::IPlaybackCameras {
public:
    struct Cam {
        std::unique_ptr<tiletest::FakeTileCamera> camera;
        bool open = false, finished = false;
    };
    clientcore::ITileCamera *Get(int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = cams.find(id);
        return it == cams.end() ? nullptr : it->second.camera.get();
    }
    clientcore::ITileCamera *Add(int id, const std::string &, const std::string &) override
    {
        std::lock_guard<std::mutex> g(lock);
        // A second Add for the same id is refused and not counted in adds.
        if (cams.count(id))
            return nullptr;
        adds++;
        // Clears a flag left from an earlier camera of this id, which Delete does not remove.
        closing[id] = false;
        cams[id].camera = std::make_unique<tiletest::FakeTileCamera>();
        return cams[id].camera.get();
    }
    bool IsOpen(int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Checked with count first, because indexing the map would create the entry.
        return cams.count(id) && cams[id].open;
    }
    bool IsFinished(int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        return cams.count(id) && cams[id].finished;
    }
    int Open(int id, const std::string &url, int) override
    {
        std::unique_lock<std::mutex> g(lock);
        // Written down before the wait, so a test can see through Opens that a hanging open has
        // begun.
        opens.push_back({id, url});
        if (hang)
            wake.wait_for(g, std::chrono::seconds(10), [&] { return closing[id]; });
        // Looked up again after the wait, as the camera may have been deleted meanwhile. When the
        // 10 s run out without closing, the open goes on like a normal one.
        if (!cams.count(id) || fail || closing[id])
            return -1;
        cams[id].open = true;
        cams[id].finished = false;
        return 0;
    }
    void Close(int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        if (cams.count(id))
            cams[id].open = false;
    }
    void Delete(int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        // Erasing destroys the camera, so pointers from Get or Add end here.
        deletes += int(cams.erase(id));
    }
    std::vector<int> Ids() override
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<int> ids;
        for (auto &c : cams)
            ids.push_back(c.first);
        return ids;
    }
    void SetClosing(int id, bool on) override
    {
        std::lock_guard<std::mutex> g(lock);
        closing[id] = on;
        wake.notify_all();
    }
    void End(int id)
    {
        std::lock_guard<std::mutex> g(lock);
        // The id must have been added, since indexing would create an entry with no camera.
        cams[id].finished = true;
    }
    size_t Opens()
    {
        std::lock_guard<std::mutex> g(lock);
        return opens.size();
    }

    std::mutex lock;
    std::map<int, Cam> cams;
    std::vector<std::pair<int, std::string>> opens;
    std::condition_variable wake;
    std::map<int, bool> closing;
    bool fail = false;
    bool hang = false;   // set before the opens it is for
    int adds = 0, deletes = 0;
};

