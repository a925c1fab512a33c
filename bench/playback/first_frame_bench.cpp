// Time to the first frame after an open and after a seek: the playback module
// (request, player, RTSP session) beside a plain gst-rtsp-server mount of the
// same AVI, both read by the same ffmpeg client. Prints both medians and
// their ratio. Run by hand (see README.md).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CMySQLConfig.h"
#include "CPlayBackModule.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "StreamrelayNames.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "playback_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds from start until the reader's first frame (that is at index want
// of the file when want >= 0); -1 on a time-out.
double FirstFrame(pbtest::StreamReader &reader, Clock::time_point start, const std::vector<std::string> &md5s,
                  int want, size_t from = 0)
{
    auto limit = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < limit) {
        auto frames = reader.Frames();
        for (size_t i = from; i < frames.size(); i++)
            if (want < 0 || pbtest::IndexOf(md5s, frames[i].md5) == want)
                return Seconds(start, Clock::now());
        usleep(2000);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 10;
    testsupport::TempDir dir("pbbench");
    std::string clip = pbtest::MakeRecording(dir / "clip.avi", "testsrc2", 60, "1280x720");
    if (clip.empty()) {
        fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::vector<std::string> md5s = pbtest::FileMd5s(clip);

    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    CMySQLConfig cfg;
    std::string dbPort = std::to_string(db.port());
    if (!db.Running() || !cfg.Open("127.0.0.1", "orvserver", dbPort.c_str(), "root", db.password().c_str())) {
        fprintf(stderr, "no database\n");
        return 1;
    }
    db.Sql("TRUNCATE TABLE orvserver.qmrecordfile");
    DriveMapSet('C', dir.path());
    RecordFileDBInfo row{};
    row.MFileType = 1;
    cv_strncpy(row.MFilePath, "C:\\clip.avi", sizeof(row.MFilePath));
    row.MDuration = 60;
    cv_strncpy(row.MStartDate, "2026-12-21 10:00:00", sizeof(row.MStartDate));
    row.MIPCID = 1;
    cfg.DBAddRecordFile(&row);

    CLiveTransmit transmit;
    int rtspPort = testsupport::FreePort();
    transmit.Init(rtspPort);
    transmit.AddRTSPUser(pbtest::kUser, pbtest::kPassword);
    CPlayBackModule module(&transmit, nullptr, &cfg);
    module.Init();

    int peerPort = testsupport::FreePort();
    testsupport::ChildProcess peer;
    peer.Start({"/usr/bin/python3", std::string(BENCH_DIR) + "/mount_peer.py", clip, std::to_string(peerPort)}, {},
               dir / "peer.out", dir / "peer.err");
    testsupport::WaitFor([&] { return testsupport::ReadFile(dir / "peer.out").find("ready") != std::string::npos; },
                         std::chrono::seconds(10));
    std::string peerUrl = "rtsp://127.0.0.1:" + std::to_string(peerPort) + "/file";

    std::vector<double> oursOpen, peerOpen, oursSeek, peerSeek, oursInSession;
    for (int r = 0; r < rounds; r++) {
        int second = 5 * (1 + r % 10);   // 5 s multiples: key frames of the clip
        char when[32];
        snprintf(when, sizeof(when), "2026-12-21 10:00:%02d", second);

        // Ours, open: the request at the recording's start, then a fresh reader.
        auto t0 = Clock::now();
        int slot = module.SinglePlayFile(1, 0, 1, "2026-12-21 10:00:00");
        pbtest::StreamReader reader;
        reader.Start(pbtest::RtspUrl(rtspPort, "single" + std::to_string(slot)));
        oursOpen.push_back(FirstFrame(reader, t0, md5s, -1));
        // A seek inside the running session, until the frame at the position.
        size_t seen = reader.Count();
        auto t1 = Clock::now();
        module.SinglePlayFile(1, 0, 1, when);
        oursInSession.push_back(FirstFrame(reader, t1, md5s, 25 * second, seen));
        reader.Stop();
        module.SinglePlayBackCtrl(1, 0, 2);

        // Ours, seek as a new reader: the request at the position, a fresh reader.
        auto t2 = Clock::now();
        slot = module.SinglePlayFile(1, 0, 1, when);
        pbtest::StreamReader again;
        again.Start(pbtest::RtspUrl(rtspPort, "single" + std::to_string(slot)));
        oursSeek.push_back(FirstFrame(again, t2, md5s, -1));
        again.Stop();
        module.SinglePlayBackCtrl(1, 0, 2);

        // The plain mount, open at the start.
        auto p0 = Clock::now();
        pbtest::StreamReader plain;
        plain.Start(peerUrl);
        peerOpen.push_back(FirstFrame(plain, p0, md5s, -1));
        plain.Stop();
    }
    // Seeks on the plain mount: ffmpeg -ss before the input sends a Range.
    for (int r = 0; r < rounds; r++) {
        int second = 5 * (1 + r % 10);
        auto p0 = Clock::now();
        std::string out;
        testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", "tcp", "-ss",
                                 std::to_string(second), "-i", peerUrl, "-frames:v", "1", "-f", "null", "-"},
                                &out, std::chrono::seconds(30));
        peerSeek.push_back(Seconds(p0, Clock::now()));
    }
    peer.Stop();
    module.Uninit();
    transmit.Free();
    cfg.Close();

    double a = Median(oursOpen), b = Median(peerOpen), c = Median(oursSeek), d = Median(peerSeek);
    printf("time to first frame, median of %d (s):\n", rounds);
    printf("  open:  playback module %.3f   plain mount %.3f   ratio %.2f\n", a, b, b > 0 ? a / b : 0);
    printf("  seek (new reader at the position): playback module %.3f   plain mount (-ss, to first frame and exit) %.3f"
           "   ratio %.2f\n",
           c, d, d > 0 ? c / d : 0);
    printf("  seek inside a running session (playback module): %.3f\n", Median(oursInSession));
    return 0;
}
