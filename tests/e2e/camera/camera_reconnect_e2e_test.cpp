// The camera's source killed and back after 5 s and 30 s (2 min with
// CAMERA_E2E_LONG=1): the camera reconnects on the retry schedule, main1
// serves again, and the gap in the recorded files stays within the first
// scheduled retry after the source came back plus the open, the schedule's
// re-announce and one GOP.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "CamHost.h"
#include "TestCamera.h"

using namespace e2ecam;

namespace {

// Seconds from the first pass that finds the stream down to the first retry
// at or after `down` seconds: retries come in the passes where the counter
// reads 1, 2, 5, 10 and 20 and, after it wraps at 31, 2, 5, 10, 20 again.
int NextRetryAfter(int down)
{
    std::vector<int> passes;
    int counter = 1;
    for (int pass = 0; pass < 200; ++pass) {
        bool retry = counter <= 2 || counter == 5 || counter == 10 || counter == 20;
        if (counter >= 31) {
            counter = 1;
            retry = false;
        }
        if (retry && pass * 5 >= down)
            return pass * 5;
        ++counter;
    }
    return 1000;
}

struct Row {
    time_t start, stop;
};

std::vector<Row> Rows()
{
    std::string out;
    Db().Sql("SELECT UNIX_TIMESTAMP(MStartDate), UNIX_TIMESTAMP(MStopDate) FROM orvserver.qmrecordfile WHERE "
             "MFileType = 1 ORDER BY MStartDate",
             &out);
    std::vector<Row> rows;
    size_t at = 0;
    while (at < out.size()) {
        long a = 0, b = 0;
        if (sscanf(out.c_str() + at, "%ld\t%ld", &a, &b) == 2)
            rows.push_back({(time_t)a, (time_t)b});
        size_t nl = out.find('\n', at);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return rows;
}

class CameraReconnect : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(CameraReconnect, GapStaysWithinTheRetrySchedule)
{
    int down = GetParam();
    if (down > 60 && !getenv("CAMERA_E2E_LONG"))
        GTEST_SKIP() << "the 2-minute case runs with CAMERA_E2E_LONG=1";
    int port = testsupport::FreePort();
    std::vector<std::string> argv{"/usr/bin/python3", testcam::TestCamera::Script(), "--port", std::to_string(port)};
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/noaudio";
    auto serving = [&] {
        return testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", url}, nullptr, 5s) == 0;
    };
    testsupport::TempDir unit("unit");
    ResetTables("E:");
    AddCamera(1, "Cam", url);
    RecordAlways({1});

    testsupport::ChildProcess source;
    ASSERT_TRUE(source.Start(argv));
    ASSERT_TRUE(testsupport::WaitFor(serving, 60s));
    CamHost host;
    ASSERT_TRUE(host.Start({{'E', unit.path()}}));
    // Recording for a while, then the source goes away.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !AviFiles(unit.path()).empty(); }, 30s)) << host.Err();
    std::this_thread::sleep_for(5s);
    time_t killed = time(nullptr);
    source.Stop(SIGKILL);
    std::this_thread::sleep_for(std::chrono::seconds(down));
    testsupport::ChildProcess back;
    ASSERT_TRUE(back.Start(argv));
    ASSERT_TRUE(testsupport::WaitFor(serving, 60s));
    time_t returned = time(nullptr);

    // Recording resumes: a file started after the source returned.
    int limit = NextRetryAfter((int)(returned - killed)) + 30;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const std::string &f : AviFiles(unit.path())) {
                struct stat st;
                if (stat(f.c_str(), &st) == 0 && st.st_mtime > returned && st.st_size > 10000)
                    return true;
            }
            return false;
        },
        std::chrono::seconds(limit)));
    // main1 serves again. A file being written shows the relay reads the source,
    // but a reader that comes while the session is published anew, or while a
    // reopened stream stalls until its next scheduled retry, sees nothing: ask
    // again, each try bounded, until the retry after this one has had its turn.
    std::string out;
    int tries = 0;
    auto mainServes = [&] {
        ++tries;
        out.clear();
        return testsupport::RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-timeout", "5000000",
                                        "-show_entries", "stream=codec_type", "-of", "csv=p=0", host.Rtsp("main1")},
                                       &out, 10s) == 0 &&
               out.find("video") != std::string::npos;
    };
    EXPECT_TRUE(testsupport::WaitFor(mainServes, std::chrono::seconds(NextRetryAfter(5) + 30)))
        << out << host.Err().substr(host.Err().size() > 6000 ? host.Err().size() - 6000 : 0);
    if (tries > 1)
        std::cout << "main1 served at try " << tries << std::endl;
    std::this_thread::sleep_for(3s);
    host.Stop();

    std::vector<Row> rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    time_t lastBefore = 0, firstAfter = 0;
    for (const Row &r : rows) {
        if (r.start <= killed)
            lastBefore = std::max(lastBefore, r.stop);
        else if (!firstAfter)
            firstAfter = r.start;
    }
    ASSERT_GT(lastBefore, 0);
    ASSERT_GT(firstAfter, 0);
    // The reader notices the loss at once (the connection is reset), so the
    // passes start within 5 s of the kill; then the retry, the open (1 s), the
    // re-announce (4 s), a GOP (1 s) and a second of rounding.
    long bound = 5 + NextRetryAfter((int)(returned - killed)) + 1 + 4 + 1 + 1;
    EXPECT_LE((long)(firstAfter - lastBefore), bound)
        << "down " << down << " s, returned after " << (returned - killed) << " s";
}

INSTANTIATE_TEST_SUITE_P(Downtimes, CameraReconnect, ::testing::Values(5, 30, 120));
