// The video tile's state machine on a fake camera whose thread calls the
// exclusive and extra-viewer callbacks: stream switching by width, the status
// states, extra viewers and decoding, the motion flash, listening, the
// refusals of recording and snapshots, a failed file play, and a churn of
// start, stop, reconnect, detach and destroy while frames flow.
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CAudioSwitch.h"
#include "CCameraCtrl.h"
#include "DriveMap.h"
#include "FakeTileCamera.h"
#include "TestSupport.h"

namespace {

using clientcore::CCameraCtrl;
using tiletest::FakeTileCamera;

const char *kUrl = "rtsp://10.0.0.7/main0";

// A tile bound as the exclusive viewer and started.
std::unique_ptr<CCameraCtrl> StartedTile(FakeTileCamera &camera, int width, int streamMode, int renderMode = 1)
{
    auto tile = std::make_unique<CCameraCtrl>(renderMode);
    // The size has to be known before the start, because by-width mode chooses its stream from it
    // there.
    tile->OnSize(width, width * 3 / 4);
    // The last argument is 0 for the exclusive viewer and 1 for an extra one. The tile stays bound
    // to the caller's camera, so tests declare the camera first and the tile is destroyed before
    // it.
    EXPECT_EQ(0, tile->AttachCamera(kUrl, &camera, 0));
    tile->StartVideo(streamMode, 0);
    return tile;
}

TEST(TileState, StartChoosesTheStreamByModeWidthAndStreams)
{
    struct Case {
        const char *name;
        int mode, width;
        bool single;
        bool main;
    } cases[] = {
        {"mode 0", 0, 200, false, true},
        {"mode 1", 1, 800, false, false},
        {"mode 2 narrow", 2, 479, false, false},
        {"mode 2 at 480", 2, 480, false, true},
        {"mode 2 single stream stays on main", 2, 200, true, true},
    };
    for (const Case &c : cases) {
        FakeTileCamera camera(c.single);
        auto tile = StartedTile(camera, c.width, c.mode);
        // Each recorded call is a pair: whether it was for the main stream, and whether decoding
        // was turned on. A start must make exactly one.
        const auto calls = camera.DecodeCalls();
        ASSERT_EQ(1u, calls.size()) << c.name;
        EXPECT_EQ(c.main, calls[0].first) << c.name;
        EXPECT_TRUE(calls[0].second) << c.name;
        tile->DetachCamera();
    }
}

TEST(TileState, GrowingPastFourHundredEightySwitchesOnceAndDropsTenFrames)
{
    FakeTileCamera camera;
    auto tile = StartedTile(camera, 300, clientcore::STREAM_BY_WIDTH);
    // At 300 wide the tile started on the sub stream. No switch is pending, so all 5 frames are
    // written.
    camera.DeliverOnThread(5);
    EXPECT_EQ(5u, tile->Slot().Written());
    // Forgets the call made by the start, so that what is counted below comes from the resizing.
    camera.ClearDecodeCalls();

    tile->OnSize(600, 400);
    tile->OnSize(700, 500);   // still wide: no second request
    // Of these 20 frames the first serves the switch and is written, 10 are dropped and 9 are
    // written again: 5 + 1 + 9 = 15 in all.
    camera.DeliverOnThread(20);
    auto calls = camera.DecodeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::make_pair(true, true), calls[0]) << "main stream on";
    // The frame that served the switch is shown, the next 10 dropped.
    EXPECT_EQ(5u + 1u + 9u, tile->Slot().Written());

    camera.ClearDecodeCalls();
    tile->OnSize(300, 200);
    // Just enough frames for one switch: one written and all 10 others dropped, which takes the
    // count from 15 to 16.
    camera.DeliverOnThread(11);
    calls = camera.DecodeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::make_pair(false, true), calls[0]) << "back to the sub stream";
    EXPECT_EQ(15u + 1u, tile->Slot().Written());

    // A single-stream camera never switches.
    FakeTileCamera single(true);
    auto one = StartedTile(single, 300, clientcore::STREAM_BY_WIDTH);
    single.ClearDecodeCalls();
    one->OnSize(800, 600);
    single.DeliverOnThread(12);
    EXPECT_TRUE(single.DecodeCalls().empty());
    // All 12 frames are written, so growing the tile did not start the dropping of frames either.
    EXPECT_EQ(12u, one->Slot().Written());
}

TEST(TileState, StatusTextsFollowTheTilesState)
{
    // Steps that follow the attach and start already done by StartedTile, so an empty list shows
    // the state right after the start.
    enum Step { FRAME, RECONNECT, STOP, DETACH, ATTACH };
    // Status is 1 while the first picture is awaited, 0 once one is shown or the tile is detached,
    // and 2 when a picture was there and the video stopped. Whether a frame had arrived decides
    // between 1 and 2 after a reconnect.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        int status, reconnecting;
        const char *text;
    } cases[] = {
        {"attached", {}, 1, 0, "Connecting..."},
        {"a picture", {FRAME}, 0, 0, ""},
        {"reconnect before any picture", {RECONNECT}, 1, 1, "ReConnecting..."},
        {"reconnect after a picture", {FRAME, RECONNECT}, 2, 1, "Disconnect..."},
        {"stopped after a picture", {FRAME, STOP}, 2, 0, "Disconnect..."},
        {"attached again after a reconnect", {FRAME, RECONNECT, ATTACH}, 1, 0, "Connecting..."},
        {"detached", {FRAME, DETACH}, 0, 0, ""},
    };
    for (const Case &c : cases) {
        FakeTileCamera camera;
        auto tile = StartedTile(camera, 320, 0);
        for (Step s : c.steps) {
            switch (s) {
            case FRAME: camera.DeliverOnThread(1); break;
            case RECONNECT: {
                std::thread worker([&] { tile->StopForReconnect(0); });   // the live page's worker
                // Joined at once, so the state is read after the stop has finished and the steps
                // keep their order.
                worker.join();
                break;
            }
            case STOP: tile->StopVideo(0, 0); break;
            case DETACH: tile->DetachCamera(); break;
            // Attaching alone, without a new start, clears the reconnecting mark and brings the
            // status back to 1.
            case ATTACH: tile->AttachCamera(kUrl, &camera, 0); break;
            }
        }
        EXPECT_EQ(c.status, tile->Status()) << c.name;
        EXPECT_EQ(c.reconnecting, tile->Reconnecting()) << c.name;
        EXPECT_EQ(c.text, tile->PreparePaint(0).status) << c.name;
    }
}

TEST(TileState, ExtraViewersAndDecoding)
{
    FakeTileCamera camera;
    auto exclusive = StartedTile(camera, 640, 0);
    CCameraCtrl extra(1);
    extra.OnSize(320, 240);
    // An extra viewer is accepted while the exclusive one is bound. It starts with 1 as well and
    // leaves through DetachSharedCamera, whereas the exclusive tile uses DetachCamera.
    ASSERT_EQ(0, extra.AttachCamera(kUrl, &camera, 1));
    extra.StartVideo(0, 1);
    camera.DeliverOnThread(3);
    EXPECT_EQ(3u, exclusive->Slot().Written());
    EXPECT_EQ(3u, extra.Slot().Written());

    // The extra viewer's detach leaves the exclusive one and the decoding alone.
    extra.DetachSharedCamera();
    camera.DeliverOnThread(2);
    EXPECT_EQ(5u, exclusive->Slot().Written());
    EXPECT_EQ(3u, extra.Slot().Written());
    EXPECT_TRUE(camera.DecodingAny());

    // The exclusive one leaves while an extra viewer stays: decoding stays on.
    CCameraCtrl again(1);
    ASSERT_EQ(0, again.AttachCamera(kUrl, &camera, 1));
    again.StartVideo(0, 1);
    // The decoding belongs to the camera's viewers together, not to the exclusive tile that asked
    // for it first; switching it off here would leave the extra viewer without frames.
    exclusive->DetachCamera();
    EXPECT_TRUE(camera.DecodingAny());
    camera.DeliverOnThread(2);
    EXPECT_EQ(2u, again.Slot().Written());
    // Still 5 from before, so the two frames just delivered went to the extra viewer alone.
    EXPECT_EQ(5u, exclusive->Slot().Written());

    // The last viewer gone: decoding off.
    again.DetachSharedCamera();
    EXPECT_FALSE(camera.DecodingAny());
    EXPECT_FALSE(camera.IsExistCallback());
}

TEST(TileState, AMotionCountOfThirtyFlashesAboutTenFramesOfEachOfThreeTiles)
{
    FakeTileCamera camera;
    auto first = StartedTile(camera, 640, 0);
    CCameraCtrl second(1), third(1);
    // The handlers are connected without a receiver object, so they run directly on the thread
    // that delivers the frames. That is why the counters are atomic.
    std::atomic<int> flashes[3] = {{0}, {0}, {0}};
    CCameraCtrl *tiles[3] = {first.get(), &second, &third};
    for (int i = 0; i < 3; i++)
        QObject::connect(tiles[i], &CCameraCtrl::motionAlarm, [&flashes, i](int id) {
            EXPECT_EQ(7, id);
            flashes[i]++;
        });
    for (CCameraCtrl *t : {&second, &third}) {
        ASSERT_EQ(0, t->AttachCamera(kUrl, &camera, 1));
        t->StartVideo(0, 1);
    }
    // The three tiles share this one count and each takes 1 from it per frame. It lasts 30 / 3 =
    // 10 frames, so each tile flashes 10 times and the last 5 of the 15 frames find it at 0.
    camera.motion_ = 30;
    camera.DeliverOnThread(15);
    EXPECT_EQ(0, camera.motion_.load()) << "never below 0";
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(10, flashes[i].load()) << "tile " << i;
}

TEST(TileState, ListeningFeedsAMixerSourceUntilTheStop)
{
    // Declared before the tile that gets a pointer to it, so it outlives the tile.
    CAudioSwitch mixer;
    FakeTileCamera camera;
    CCameraCtrl tile(1, &mixer);
    ASSERT_EQ(0, tile.AttachCamera(kUrl, &camera, 0));
    tile.StartVideo(0, 0);
    unsigned short samples[320] = {0};
    camera.DeliverAudio(samples, 320);
    // The first free slot shows whether a source exists: 0 means that the first slot is unused, 1
    // that the tile's source has taken it.
    EXPECT_EQ(0, mixer.FindFreeSlot()) << "not listening: no source";
    // Turning listening on makes no source yet; the next block of sound does.
    EXPECT_EQ(1, tile.EnableAudio(1));
    camera.DeliverAudio(samples, 320);
    EXPECT_EQ(1, mixer.FindFreeSlot()) << "the first block makes the source";
    camera.DeliverOnThread(1);
    tile.StopVideo(0, 0);
    EXPECT_EQ(0, mixer.FindFreeSlot()) << "the stop removes it";
}

TEST(TileState, RecordingAndSnapshotsNeedAPicturePathAndAWritableFolder)
{
    testsupport::TempDir dir("tilerec");
    // The drive map is shared by the whole process. It is cleared here and again at the end, so
    // that no letter carries over from or to another test.
    DriveMapClear();
    ASSERT_EQ(0, DriveMapSet('E', std::string(dir.path())));
    FakeTileCamera camera;
    auto raster = StartedTile(camera, 320, 0, 0);
    EXPECT_EQ(-1, raster->StartSaveAvi(L"rtsp://10.0.0.7/main0", L"E:\\rec", 1, 1)) << "before the first frame";
    EXPECT_EQ(-1, raster->SaveImage(L"E:\\rec", 1, 1, 1, 0));
    std::vector<unsigned char> bgr(64 * 48 * 3, 50);
    // The frame comes from a thread of its own, as from a decoder, and the join makes sure it has
    // arrived before the snapshot is asked for.
    std::thread decoder([&] { camera.Deliver(bgr.data(), 64, 48); });
    decoder.join();
    EXPECT_EQ(0, raster->SaveImage(L"E:\\rec", 1, 1, 1, 0));
    // The drive letter is replaced by the mapped folder and the backslash by a slash.
    EXPECT_EQ(std::string(dir.path()) + "/rec", camera.saveDir_);
    // The prefix has 9 characters, so with 250 more the URL is 259 bytes long and over the limit.
    // The two refused cases come before the good one, and the single open counted below shows that
    // they never reached the camera.
    struct Case {
        const char *name;
        std::wstring url, folder;
        int result;
    } cases[] = {
        {"an unmapped letter", L"rtsp://a/main0", L"Q:\\rec", -1},
        {"a URL over 255 bytes is refused, not cut", L"rtsp://a/" + std::wstring(250, L'x'), L"E:\\rec", -1},
        {"a mapped letter", L"rtsp://a/main0", L"E:\\rec", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, raster->StartSaveAvi(c.url.c_str(), c.folder.c_str(), 1, 1)) << c.name;
    EXPECT_EQ("rtsp://a/main0", camera.mainUrl_) << "a camera without a main stream opens it first";
    EXPECT_EQ(1, camera.opens_);
    EXPECT_EQ(0, raster->StopSaveAvi(7));

    // The GL path needs no frame first.
    FakeTileCamera other;
    auto gl = StartedTile(other, 320, 0, 1);
    EXPECT_EQ(0, gl->SaveImage(L"E:\\rec", 1, 1, 1, 0));
    DriveMapClear();
}

TEST(TileState, AFailedFilePlayIsFinished)
{
    CCameraCtrl tile(0);
    EXPECT_TRUE(tile.IsPlayFinish()) << "never played";
    EXPECT_EQ(-1, tile.PlayFile(nullptr, 0));
    EXPECT_NE(0, tile.PlayFile("/nonexistent/clip.avi", 0));
    EXPECT_TRUE(tile.IsPlayFinish()) << "a pane waiting for the end would wait for ever";
    // The failed play still leaves something to stop, once: the first stop returns 0, and the
    // second finds nothing and returns -1.
    EXPECT_EQ(0, tile.StopPlayFile());
    EXPECT_EQ(-1, tile.StopPlayFile());
}

// Start, stop, reconnect from another thread, extra viewers, detach and
// destroy while frames flow: after each stop or detach has returned, the tile
// gets no frame.
TEST(TileState, ChurnWhileFramesFlow)
{
    FakeTileCamera camera;
    camera.StartFlow();
    for (int round = 0; round < 500; round++) {
        // The remainders of the round mix render mode, width and stream mode, so the 500 rounds go
        // through different combinations of them.
        auto tile = std::make_unique<CCameraCtrl>(round % 2);
        tile->OnSize(round % 3 ? 640 : 320, 240);
        ASSERT_EQ(0, tile->AttachCamera(kUrl, &camera, 0));
        tile->StartVideo(round % 3, 0);
        CCameraCtrl extra(1);
        extra.AttachCamera(kUrl, &camera, 1);
        extra.StartVideo(0, 1);
        // Runs the reconnect stop against the resize on this thread, while the camera goes on
        // sending frames.
        std::thread worker([&] { tile->StopForReconnect(0); });
        tile->OnSize(round % 2 ? 800 : 200, 240);
        worker.join();
        // Read after the join. A frame still on its way into the tile when the stop returned would
        // raise the count after this point.
        const uint64_t afterReconnect = tile->Slot().Written();
        // Gives the camera's thread a chance to deliver between the two readings.
        std::this_thread::yield();
        EXPECT_EQ(afterReconnect, tile->Slot().Written()) << "round " << round;
        // The tile is bound again without a detach in between, as after a real reconnect.
        tile->AttachCamera(kUrl, &camera, 0);
        tile->StartVideo(0, 0);
        tile->StopVideo(0, 0);
        const uint64_t afterStop = tile->Slot().Written();
        extra.DetachSharedCamera();
        const uint64_t extraAfter = extra.Slot().Written();
        std::this_thread::yield();
        EXPECT_EQ(afterStop, tile->Slot().Written()) << "round " << round;
        EXPECT_EQ(extraAfter, extra.Slot().Written()) << "round " << round;
        // Odd rounds leave the unbinding to the destructor while frames arrive; even rounds detach
        // first and destroy an unbound tile.
        if (round % 2) {
            tile->AttachCamera(kUrl, &camera, 0);
            tile->StartVideo(0, 0);
            tile.reset();   // destroyed while bound and fed
        } else {
            tile->DetachCamera();
        }
    }
    camera.StopFlow();
    // After 500 rounds neither the exclusive nor an extra callback may still be registered, or the
    // camera would call into a destroyed tile.
    EXPECT_FALSE(camera.HasVideoBufCallBack());
    EXPECT_FALSE(camera.IsExistCallback());
}

} // namespace
