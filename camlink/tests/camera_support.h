// Pieces the camera, player, HTTP and P2P tests share: what a camera's
// callbacks received, the files below a folder, the library's log lines of a
// stretch of a test, and checks of recorded files with ffprobe and ffmpeg.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "RecordNames.h"
#include "TestSupport.h"

namespace camlink {

namespace cameratest {

using namespace std::chrono_literals;

// The camera tests read the library's log lines: the debug output is on for
// this program before anything asks whether it is.
inline const bool kDebugOutputOn = [] {
    setenv("ORV_DEBUG", "1", 0);
    return true;
}();

// The later form writes its lines into the program's log file: each test
// process gets a folder of its own for it, so parallel processes of this
// binary do not rotate one another's file in the build folder.
inline testsupport::TempDir &ProgramFolder()
{
    static testsupport::TempDir dir("camlog");
    return dir;
}
inline const bool kProgramFolderSet = [] {
    setenv("ORV_PROGRAM_DIR", ProgramFolder().path().c_str(), 1);
    return true;
}();

// What a camera's (or a player's) callbacks received.
struct Received {
    std::atomic<int> frames{0};
    std::atomic<long> samples{0};
    std::atomic<int> audioBlocks{0};
    std::atomic<int> sampleRate{0};
    std::mutex lock;
    int width = 0, height = 0;

    static int Video(void *, void *user, unsigned char *, int w, int h)
    {
        auto *r = static_cast<Received *>(user);
        {
            std::lock_guard<std::mutex> g(r->lock);
            r->width = w;
            r->height = h;
        }
        r->frames++;
        return 0;
    }
    // The later form's audio callback, without the rate.
    static int AudioNoRate(void *, void *user, unsigned short *, int count)
    {
        auto *r = static_cast<Received *>(user);
        r->samples += count;
        r->audioBlocks++;
        return 0;
    }
    static int Audio(void *, void *user, unsigned short *, int count, int rate)
    {
        auto *r = static_cast<Received *>(user);
        r->samples += count;
        r->audioBlocks++;
        r->sampleRate = rate;
        return 0;
    }
    std::pair<int, int> Size()
    {
        std::lock_guard<std::mutex> g(lock);
        return {width, height};
    }
    // Frames arrive until count more than now have come.
    bool WaitFrames(int more, std::chrono::milliseconds limit)
    {
        int target = frames.load() + more;
        return testsupport::WaitFor([&] { return frames.load() >= target; }, limit);
    }
};

// Received records that outlive the cameras of a fixture: a fixture declares
// its pool before its manager, so no decoder thread calls into a record that
// its test's scope has already ended.
class ReceivedPool {
public:
    Received &New() { return pool_.emplace_back(); }

private:
    std::deque<Received> pool_;
};

// Every regular file below folder whose name ends in suffix, with its folder.
inline std::vector<std::string> FilesBelow(const std::string &folder, const std::string &suffix)
{
    std::vector<std::string> out;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            std::vector<std::string> sub = FilesBelow(path, suffix);
            out.insert(out.end(), sub.begin(), sub.end());
        } else if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(path);
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string BaseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The recordings below folder, read back from their names.
inline std::vector<RecordName> Recordings(const std::string &folder)
{
    std::vector<RecordName> out;
    for (const std::string &path : FilesBelow(folder, ".avi")) {
        RecordName r;
        if (ParseRecordName(BaseName(path), &r))
            out.push_back(r);
    }
    return out;
}

// The library's log lines written while it lives (the debug output goes to
// standard error, which this catches).
class LogCapture {
public:
    LogCapture() { testing::internal::CaptureStderr(); }
    ~LogCapture()
    {
        if (!done_)
            testing::internal::GetCapturedStderr();
    }
    std::string Text()
    {
        if (!done_) {
            text_ = testing::internal::GetCapturedStderr();
            done_ = true;
        }
        return text_;
    }
    int Count(const std::string &needle)
    {
        std::string t = Text();
        int n = 0;
        for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1))
            n++;
        return n;
    }

private:
    bool done_ = false;
    std::string text_;
};

// ffprobe (or ffmpeg decoding the whole file with -v error) says nothing.
inline ::testing::AssertionResult ProbesClean(const std::string &path)
{
    std::string out;
    int rc = testsupport::RunCommand({"ffprobe", "-v", "error", "-i", path}, &out, 60s);
    if (rc != 0 || !out.empty())
        return ::testing::AssertionFailure() << "ffprobe " << path << " (" << rc << "): " << out;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult DecodesClean(const std::string &path)
{
    std::string out;
    int rc = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &out, 120s);
    if (rc != 0 || !out.empty())
        return ::testing::AssertionFailure() << "ffmpeg -v error " << path << " (" << rc << "): " << out;
    return ::testing::AssertionSuccess();
}

} // namespace cameratest

} // namespace camlink
