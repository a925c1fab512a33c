// Pieces the relay's live tests share: peers started on ports of their own,
// a look into the recorded AVI files, and the recording names read back.
#pragma once

#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordNames.h"
#include "RecordingFiles.h"
#include "TestCamera.h"
#include "TestSupport.h"
#include "TimeManager.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace streamrelay {

namespace relaytest {

using namespace std::chrono_literals;

// A suite whose tests share one test camera, started once for the suite.
class TestCameraSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        camera_ = new testcam::TestCamera();
        ASSERT_TRUE(camera_->Start()) << camera_->error();
    }
    static void TearDownTestSuite()
    {
        delete camera_;
        camera_ = nullptr;
    }
    static inline testcam::TestCamera* camera_ = nullptr;
};

// A peer program that prints "PORT <n>" once it serves.
class PortPeer {
public:
    ~PortPeer() { Stop(); }
    bool Start(const std::vector<std::string>& argv)
    {
        dir_ = std::make_unique<testsupport::TempDir>("peer");
        child_ = std::make_unique<testsupport::ChildProcess>();
        std::string out = *dir_ / "stdout";
        if (!child_->Start(argv, {{"GST_DEBUG", "1"}}, out, *dir_ / "stderr"))
            return false;
        return testsupport::WaitFor(
            [&] {
                std::istringstream in(testsupport::ReadFile(out));
                std::string word;
                while (in >> word)
                    if (word == "PORT" && in >> port_)
                        return true;
                return !child_->Running();
            },
            30s) && port_ > 0;
    }
    void Stop()
    {
        if (child_ && child_->pid() > 0)
            child_->Stop(SIGTERM, 5s);
        child_.reset();
    }
    int port() const { return port_; }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::ChildProcess> child_;
    int port_ = 0;
};

// The test camera on a port chosen by the test, so a restarted camera
// answers at the same URL.
inline bool StartCameraOnPort(PortPeer& peer, int port)
{
    return peer.Start({"/usr/bin/python3", testcam::TestCamera::Script(), "--port", std::to_string(port)});
}

// The fake CGI camera: answers the alarm query with the value in valueFile.
inline bool StartFakeCgi(PortPeer& peer, const std::string& valueFile, const std::string& logFile)
{
    return peer.Start({"/usr/bin/python3", FAKECGI_SCRIPT, "--port", "0", "--value-file", valueFile, "--log",
                       logFile});
}

// While it lives, no file of the process grows beyond bytes: a write there
// fails as on a full unit (SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    struct rlimit saved_;
    sighandler_t oldHandler_;
};

struct AviInfo {
    bool opened = false;
    int streams = 0;
    int firstType = -1;            // AVMediaType of stream 0
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int videoPackets = 0;
    int videoExtradata = 0;        // bytes of the video stream's extradata
    int wholeJpegs = 0;            // video packets that are complete JPEG pictures
    uint32_t rate = 0;             // the 32-bit value at offset 132
};

inline AviInfo ReadAvi(const std::string& path)
{
    AviInfo info;
    std::string bytes = testsupport::ReadFile(path);
    if (bytes.size() >= 136)
        memcpy(&info.rate, bytes.data() + 132, 4);
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return info;
    info.opened = true;
    avformat_find_stream_info(fmt, nullptr);
    info.streams = fmt->nb_streams;
    int video = -1;
    for (unsigned i = 0; i < fmt->nb_streams; i++) {
        AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (i == 0)
            info.firstType = par->codec_type;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            info.videoCodec = par->codec_id;
            info.videoExtradata = par->extradata_size;
            video = i;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.audioCodec = par->codec_id;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == video && pkt->size > 0) {
            info.videoPackets++;
            if (pkt->size > 4 && pkt->data[0] == 0xFF && pkt->data[1] == 0xD8 && pkt->data[pkt->size - 2] == 0xFF &&
                pkt->data[pkt->size - 1] == 0xD9)
                info.wholeJpegs++;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return info;
}

// Start time, type and length read back from a closed recording's path by the
// one recording-name parser.
struct RecordingName {
    bool ok = false;
    time_t start = 0;
    int type = 0;
    int length = -1;
};

inline RecordingName ParseRecordingName(const std::string& path)
{
    RecordingName r;
    RecordName name;
    if (!ParseRecordName(path.substr(path.rfind('/') + 1), &name) || !name.hasLength)
        return r;
    r.start = (time_t)(testsupport::RecordingStartMs(path) / 1000);
    r.type = name.type;
    r.length = name.length;
    r.ok = true;
    return r;
}

// A slot that holds all day, every day, this year and next.
inline _record_time_t AllDaySlot()
{
    _record_time_t slot;
    memset(&slot, 0, sizeof(slot));
    for (int& day : slot.nWeekDay)
        day = 1;
    slot.nStartHour = 0;
    slot.nStartMin = 0;
    slot.nEndHour = 23;
    slot.nEndMin = 59;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    snprintf(slot.szStartDate, sizeof(slot.szStartDate), "%04d-01-01 00:00:00", local.tm_year + 1900 - 1);
    snprintf(slot.szEndDate, sizeof(slot.szEndDate), "%04d-12-31 23:59:59", local.tm_year + 1900 + 1);
    memset(slot.byMotionMap, '1', sizeof(slot.byMotionMap));
    return slot;
}

inline std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (char)c;
    return out;
}

} // namespace relaytest

} // namespace streamrelay
