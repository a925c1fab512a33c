// Opening and closing many sessions in a row (files and the short-GOP camera
// mount) leaves no thread behind; under AddressSanitizer the binary's exit check
// also finds no leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "FileVideoSession.h"
#include "TestCamera.h"
#include "UrlVideoSession.h"
#include "engine_support.h"

namespace camlink {

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

int Rounds()
{
    const char *v = getenv("CAMLINK_CHURN_ROUNDS");
    return v && atoi(v) > 0 ? atoi(v) : 200;
}

TEST(SessionChurn, TwoHundredOpensLeaveNoThreadBehind)
{
    std::string clip = Clip("h264");
    ASSERT_FALSE(clip.empty());
    testcam::TestCamera camera;
    ASSERT_TRUE(camera.Start()) << camera.error();
    const std::string live = camera.Url("h264sub") + "?tcp";

    // One session first, so the library's one-time threads (if any) exist already.
    {
        CountingOwner owner;
        CFileVideoSession s;
        ASSERT_EQ(s.VideoInit(&owner, clip.c_str(), 1), 0);
        s.VideoFree();
    }
    const int before = ThreadCount();
    const int rounds = Rounds();
    int liveOpened = 0;
    for (int i = 0; i < rounds; i++) {
        CountingOwner owner;
        // Every tenth session is the live mount (the camera needs about a second to
        // build each client's pipeline); the others play the file.
        if (i % 10 == 9) {
            CUrlVideoSession s;
            ASSERT_EQ(s.VideoInit(&owner, live.c_str(), i % 2), 0) << "round " << i;
            s.SetDecodeEnbale(1);
            if (i % 20 == 19)
                testsupport::WaitFor([&] { return owner.Frames() > 0; }, 3s);
            s.VideoFree();
            liveOpened++;
        } else {
            CFileVideoSession s;
            ASSERT_EQ(s.VideoInit(&owner, clip.c_str(), i % 2), 0) << "round " << i;
            if (i % 5 == 0)
                testsupport::WaitFor([&] { return owner.Frames() > 3; }, 3s);
            s.VideoFree();
        }
    }
    EXPECT_EQ(liveOpened, rounds / 10);
    // Threads end before VideoFree returns; allow the kernel a moment to reap.
    EXPECT_TRUE(testsupport::WaitFor([&] { return ThreadCount() <= before; }, 2s))
        << "threads before " << before << ", after " << ThreadCount();
}

} // namespace

} // namespace camlink
