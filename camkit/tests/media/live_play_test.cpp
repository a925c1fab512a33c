// Live video of a login through camlink: BGR24 bottom-up pictures of the test
// camera as the callback promises them, the watchdog's reopen after the stream
// is cut, snapshots, a manual recording, and logins freed while video plays.
#include <dirent.h>

#include <chrono>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "IpCameraManager.h"
#include "LiveMedia.h"
#include "MediaFixture.h"
#include "SdkState.h"
#include "TestSupport.h"
#include "jpeg_decode.h"

using namespace std::chrono_literals;
using namespace camkitmedia;

namespace {

// Every option but the transport stays zero. Tests pass 0 and 1, so both transports get used.
LiveOptions Options(int overTcp)
{
    LiveOptions options = {};
    options.rtspOverTcp = (uint8_t)overTcp;
    return options;
}

bool CameraExists(int handle)
{
    return camlink::CIpCameraManager::GetInstance()->GetIpCamera(handle) != nullptr;
}

// The one closed manual recording below folder, or "".
std::string OneRecording(const std::string &folder, int *length)
{
    // The last group is the length in seconds: a name ending in 20261221-100000_1_30.avi gives 30.
    // A file still being written has no length in its name and does not match.
    std::regex closed(R"(.*/front_door\+\d+_\d{8}-\d{6}_1_(\d+)\.avi)");
    std::vector<std::string> files = testsupport::FilesBelow(folder, ".avi");
    std::smatch m;
    // Two recordings are as wrong as none. On failure *length keeps the caller's value.
    if (files.size() != 1 || !std::regex_match(files[0], m, closed))
        return "";
    *length = std::stoi(m[1]);
    return files[0];
}

} // namespace

TEST_F(MediaTest, LivePlayDeliversBottomUpBgrPicturesOfTheWholeLength)
{
    FrameLog &log = live_;
    // Set before live play starts, since a picture arriving while expectHandle is still 0 would be
    // logged as a handle fault.
    log.expectHandle = handle_;
    log.keepLast = true;
    LiveOptions options = Options(0);
    ASSERT_EQ(0, Qm_IpcClient_LivePlay(handle_, &options, FrameLog::Callback, log.user()));
    // Live play on: the callback cannot change, the camera exists already.
    EXPECT_EQ(-1, Qm_IpcClient_SetLiveDataCallBack(handle_, FrameLog::Callback, log.user()));
    EXPECT_EQ(CAMKIT_ERR_LIVE_STATE, Qm_Sdk_GetLastError());
    // These calls need the camera that live play has created; without one, the first three fail
    // with code 9 in ClientCallsOutOfTheirStateFailWithTheirCodes. The big snapshotCount and
    // recordSeconds are accepted with 0 as well.
    uint8_t cells[768] = {1};
    MotionSettings motion = {};
    motion.snapshotCount = 9;
    motion.recordSeconds = 4000;
    MotionPeriod period = {9, 8, 0, 18, 30};
    EXPECT_EQ(0, Qm_IpcClient_DrawGrid(handle_, 0, cells));
    EXPECT_EQ(0, Qm_IpcClient_SetMotionSettings(handle_, &motion));
    EXPECT_EQ(0, Qm_IpcClient_AddMotionSchedule(handle_, &period));
    EXPECT_EQ(0, Qm_IpcClient_AddAutoSaveSchedule(handle_, &period));
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Pictures() >= 10 && log.AudioBlocks() >= 3; }, 15s))
        << log.Pictures() << " pictures, " << log.AudioBlocks() << " audio blocks";
    int width = 0, height = 0;
    std::vector<unsigned char> last = log.Last(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    EXPECT_EQ("", BarsQuarterDown(last, width, height));

    EXPECT_EQ(1, Qm_IpcClient_StopLivePlay(handle_));
    // Read once the stop has returned, so a callback that still comes in the next 300 ms shows as
    // a higher count.
    int after = log.Pictures();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(after, log.Pictures()) << "pictures after live play stopped";
    EXPECT_TRUE(CameraExists(handle_));
    // Cleared first, so the code checked below must come from the second stop. That stop still
    // returns 1 and reports the state through the error code alone, with the camera kept.
    camkit::SetLastError(0);
    EXPECT_EQ(1, Qm_IpcClient_StopLivePlay(handle_));
    EXPECT_EQ(CAMKIT_ERR_LIVE_STATE, Qm_Sdk_GetLastError());
    // The same call was refused during live play; it works again now that play is off.
    EXPECT_EQ(0, Qm_IpcClient_SetLiveDataCallBack(handle_, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{}, log.Faults());
}

TEST_F(MediaTest, PicturesComeAgainSoonAfterTheCutStreamReturns)
{
    FrameLog &log = live_;
    log.expectHandle = handle_;
    LiveOptions options = Options(1);
    ASSERT_EQ(0, Qm_IpcClient_LivePlay(handle_, &options, FrameLog::Callback, log.user()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Pictures() >= 5; }, 15s));
    // Kept for the restart: the CGI camera goes on announcing this port, so the watchdog would not
    // find the stream on another one.
    int port = camera_->port();
    camera_->Stop();
    // The watchdog tries every 500 ms meanwhile, each try refused.
    std::this_thread::sleep_for(1500ms);
    // Counted after the pause and not at the cut, so pictures that were still on their way when
    // the stream ended do not pass for a recovery.
    int before = log.Pictures();
    testcam::Options again;
    again.user = kUser;
    again.password = kPassword;
    again.port = port;
    ASSERT_TRUE(camera_->Start(again)) << camera_->error();
    // The clock starts once the camera is up again, so its own start call is not part of the
    // measured time.
    auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Pictures() > before; }, 10s));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back);
    printf("pictures again %d ms after the camera returned\n", (int)took.count());
    // The next 500 ms pass and the open (about 1 s here, most of it the test
    // camera starting its pipeline); its first packet is a key frame.
    EXPECT_LT(took.count(), 2500) << "the first picture came " << took.count() << " ms after the camera returned";
    EXPECT_EQ(std::vector<std::string>{}, log.Faults());
}

TEST_F(MediaTest, CaptureImageRightAfterLivePlayGivesAJpegThatDecodes)
{
    testsupport::TempDir dir("camkit-capture");
    char path[256] = "";
    // There is no live picture to take yet, so the call fails with the live state code.
    EXPECT_EQ(-1, Qm_IpcClient_CaptureImage(handle_, path, sizeof path, dir.path().c_str()));
    EXPECT_EQ(CAMKIT_ERR_LIVE_STATE, Qm_Sdk_GetLastError());
    LiveOptions options = Options(0);
    // Live play runs without a callback too, and the snapshot does not depend on one.
    ASSERT_EQ(0, Qm_IpcClient_LivePlay(handle_, &options, nullptr, nullptr));
    // Before the first picture: the snapshot is of the next one.
    ASSERT_EQ(0, Qm_IpcClient_CaptureImage(handle_, path, sizeof path, dir.path().c_str()));
    std::string jpeg = path;
    // rfind with position 0 can match at the very start alone, so this is a test for the prefix.
    // The folder name joins the camera name and the handle, as in front_door+1000.
    EXPECT_EQ(0u, jpeg.rfind(dir.path() + "/ORV/front_door+" + std::to_string(handle_) + "/IMAGE-MANUAL/", 0))
        << jpeg;
    camlink::jpegtest::Decoded decoded;
    // The path is handed out before the picture is there, so decoding is tried again until the
    // file is complete. The last result stays in decoded for the size checks.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            decoded = camlink::jpegtest::DecodeJpeg(jpeg);
            return decoded.ok;
        },
        15s))
        << jpeg;
    EXPECT_EQ(640, decoded.w);
    EXPECT_EQ(360, decoded.h);
}

TEST_F(MediaTest, SaveLiveDataWritesAClosedManualRecordingThatSearchFindsAndPlays)
{
    testsupport::TempDir dir("camkit-record");
    FrameLog &live = live_;
    live.expectHandle = handle_;
    LiveOptions options = Options(1);
    EXPECT_EQ(-1, Qm_IpcClient_SaveLiveData(handle_, dir.path().c_str())) << "no camera before live play";
    ASSERT_EQ(0, Qm_IpcClient_LivePlay(handle_, &options, FrameLog::Callback, live.user()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return live.Pictures() >= 5; }, 15s));
    // A relative folder is refused even though live play is on and pictures are coming.
    EXPECT_EQ(-1, Qm_IpcClient_SaveLiveData(handle_, "relative/folder"));
    ASSERT_EQ(0, Qm_IpcClient_SaveLiveData(handle_, dir.path().c_str()));
    int start = live.Pictures();
    // Waits for pictures instead of a fixed time, so that a slow stream still fills the recording.
    // At 25 pictures a second, 75 of them would make 3 s, above the 2 s asked for below.
    ASSERT_TRUE(testsupport::WaitFor([&] { return live.Pictures() >= start + 75; }, 20s));
    // The stop must have closed and named the file by the time it returns, because OneRecording
    // looks once and does not wait.
    EXPECT_EQ(1, Qm_IpcClient_StopSaveLiveData(handle_));
    int length = 0;
    std::string file = OneRecording(dir.path(), &length);
    ASSERT_NE("", file) << "recordings: " << testsupport::FilesBelow(dir.path(), ".avi").size();
    EXPECT_GE(length, 2);

    // Found by the search, with what its name says.
    time_t now = time(nullptr);
    struct tm a, b;
    // A day of margin on both sides keeps the recording inside the window even if midnight passes
    // during the test.
    time_t yesterday = now - 86400, tomorrow = now + 86400;
    localtime_r(&yesterday, &a);
    localtime_r(&tomorrow, &b);
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 become 2026 and 12.
    FindTime from = {a.tm_year + 1900, a.tm_mon + 1, a.tm_mday, 0, 0, 0};
    FindTime to = {b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, 23, 59, 59};
    RecordFileEntry head = {};
    ASSERT_EQ(0, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 1, &from, &to, &head));
    // The caller's head is itself the first entry, so a null next means exactly one recording was
    // found.
    EXPECT_EQ(file, head.path);
    EXPECT_EQ(length, head.length);
    EXPECT_EQ(1, head.type);
    EXPECT_EQ(nullptr, head.next);
    // The folder is there but holds no recording of type 2: the search succeeds with 0 and an
    // empty first path.
    RecordFileEntry none = {};
    ASSERT_EQ(0, Qm_IpcClient_FindFiles(handle_, dir.path().c_str(), 2, &from, &to, &none));
    EXPECT_EQ('\0', none.path[0]);

    // Played back: the same layout and length as live pictures.
    FrameLog &play = play_;
    // Playback gets a log of its own because live video is still running on the same handle; a
    // shared one would mix the counts and the last pictures.
    play.expectHandle = handle_;
    play.keepLast = true;
    // A missing file is refused, and that does not keep the next PlayBack on this handle from
    // starting.
    EXPECT_EQ(-1, Qm_IpcClient_PlayBack(handle_, (dir / "none.avi").c_str(), nullptr, FrameLog::Callback,
                                        play.user()));
    ASSERT_EQ(0, Qm_IpcClient_PlayBack(handle_, head.path, nullptr, FrameLog::Callback, play.user()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return play.Pictures() >= 5; }, 10s));
    int width = 0, height = 0;
    std::vector<unsigned char> last = play.Last(&width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    EXPECT_EQ("", BarsQuarterDown(last, width, height));
    int duration = Qm_IpcClient_GetFileDuration(handle_);
    // One second of tolerance either way, as both lengths are whole seconds and may be rounded
    // differently.
    EXPECT_GE(duration, length - 1);
    EXPECT_LE(duration, length + 1);

    // Paused, no picture comes; the speed levels follow type and value.
    EXPECT_EQ(1, Qm_IpcClient_PlayBackPause(handle_));
    // Gives a picture already under way time to arrive before the count is taken.
    std::this_thread::sleep_for(200ms);
    int paused = play.Pictures();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(paused, play.Pictures());
    struct Speed {
        int type, value, level;
    };
    // The order of the rows matters, since some check that the level stays. Type 1 gives 100 +
    // value, so 2 gives 102, and 0 gives level 0. Type 2 gives 5 - value, so 1 gives 4 and 3 gives
    // 2. A value out of range keeps the level before it: {1, 5} stays at 102 and {2, -1} at 2. The
    // unknown type 7 brings 104 back to 0.
    const Speed speeds[] = {{1, 2, 102}, {1, 5, 102}, {2, 1, 4}, {2, 4, 1}, {1, 0, 0},
                            {1, 4, 104}, {7, 2, 0},   {2, 3, 2}, {2, -1, 2}, {1, 1, 101}};
    for (const Speed &s : speeds) {
        EXPECT_EQ(0, Qm_IpcClient_PlayBackControl(handle_, s.type, s.value));
        // The guard ends with each pass, so the next PlayBackControl is made without it held.
        camkit::MediaGuard guard(handle_);
        ASSERT_NE(nullptr, guard.Player());
        EXPECT_EQ(s.level, guard.Player()->GetSpeedLevel()) << "type " << s.type << " value " << s.value;
    }
    // At 16 times the file ends in a fraction of its length.
    EXPECT_EQ(0, Qm_IpcClient_SeekPlayTime(handle_, 0));
    // Position and speed are set while still paused, so the resumed playback runs the whole file
    // at the high speed.
    EXPECT_EQ(0, Qm_IpcClient_PlayBackControl(handle_, 1, 4));
    EXPECT_EQ(1, Qm_IpcClient_PlayBackResume(handle_));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Qm_IpcClient_IsPlayFinished(handle_) == 1; }, 8s));
    // Reaching the end does not remove the player: the time can still be asked for, and the stop
    // below still finds something to stop.
    EXPECT_GE(Qm_IpcClient_GetCurrentTime(handle_), 0);
    EXPECT_EQ(1, Qm_IpcClient_StopPlayBack(handle_));
    // The second stop finds no player; it returns 0 where the first returned 1, and sets the code.
    camkit::SetLastError(0);
    EXPECT_EQ(0, Qm_IpcClient_StopPlayBack(handle_));
    EXPECT_EQ(CAMKIT_ERR_NO_PLAYER, Qm_Sdk_GetLastError());
    EXPECT_EQ(std::vector<std::string>{}, play.Faults());
    EXPECT_EQ(std::vector<std::string>{}, live.Faults());
}

TEST_F(MediaTest, ClientCallsOutOfTheirStateFailWithTheirCodes)
{
    uint8_t cells[768] = {};
    MotionSettings motion = {};
    MotionPeriod period = {};
    char url[64];
    struct Call {
        const char *what;
        std::function<int()> call;
        int result;
        int code;
    };
    // The results differ from call to call: out of its state, StopLivePlay returns 1, the playback
    // stop and pause return 0, and the others -1. Code 9 stands for the live state, 10 for no
    // player and 4 for a handle without a login. LivePlay without options fails but leaves the
    // code at 0.
    const Call calls[] = {
        {"DrawGrid without a camera", [&] { return Qm_IpcClient_DrawGrid(handle_, 0, cells); }, -1, 9},
        {"SetMotionSettings without a camera", [&] { return Qm_IpcClient_SetMotionSettings(handle_, &motion); }, -1,
         9},
        {"AddMotionSchedule without a camera", [&] { return Qm_IpcClient_AddMotionSchedule(handle_, &period); }, -1,
         9},
        {"StopLivePlay while off", [&] { return Qm_IpcClient_StopLivePlay(handle_); }, 1, 9},
        {"StopPlayBack without a player", [&] { return Qm_IpcClient_StopPlayBack(handle_); }, 0, 10},
        {"PlayBackPause without a player", [&] { return Qm_IpcClient_PlayBackPause(handle_); }, 0, 10},
        {"PlayBackControl without a player", [&] { return Qm_IpcClient_PlayBackControl(handle_, 1, 1); }, -1, 10},
        {"GetCurrentTime without a player", [&] { return Qm_IpcClient_GetCurrentTime(handle_); }, -1, 10},
        {"IsPlayFinished without a player", [&] { return Qm_IpcClient_IsPlayFinished(handle_); }, -1, 10},
        {"LivePlay without options", [&] { return Qm_IpcClient_LivePlay(handle_, nullptr, nullptr, nullptr); }, -1,
         0},
        {"LivePlay of no login", [&] { LiveOptions o = {}; return Qm_IpcClient_LivePlay(999, &o, nullptr, nullptr); },
         -1, 4},
        {"StopLivePlay of no login", [&] { return Qm_IpcClient_StopLivePlay(handle_ + 1); }, 0, 4},
        {"PlayBack of no login",
         [&] { return Qm_IpcClient_PlayBack(handle_ + 1, "/tmp/x.avi", nullptr, nullptr, nullptr); }, -1, 4},
    };
    for (const Call &c : calls) {
        // Without this, the code of the row before could satisfy the next one, and the expected 0
        // of the row without options would prove nothing.
        camkit::SetLastError(0);
        EXPECT_EQ(c.result, c.call()) << c.what;
        EXPECT_EQ(c.code, Qm_Sdk_GetLastError()) << c.what;
    }
    // Stream 1 is the sub stream. Its address carries the port of the test camera, which the
    // fixture announced as the main RTSP port.
    ASSERT_EQ(0, Qm_IpcClient_GetRtspUrl(handle_, 1, url, sizeof url));
    EXPECT_EQ("rtsp://127.0.0.1:" + std::to_string(camera_->port()) + "/sub", std::string(url));
    // A size of 12 leaves room for 11 characters and the terminator; the address is cut there and
    // the call still returns 0.
    ASSERT_EQ(0, Qm_IpcClient_GetRtspUrl(handle_, 0, url, 12));
    EXPECT_EQ("rtsp://127.", std::string(url));
}

TEST_F(MediaTest, AFailedReloginStopsLiveVideoAndDeletesTheCamera)
{
    FrameLog &log = live_;
    log.expectHandle = handle_;
    LiveOptions options = Options(1);
    ASSERT_EQ(0, Qm_IpcClient_LivePlay(handle_, &options, FrameLog::Callback, log.user()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Pictures() >= 3; }, 15s));
    cgi_->SetMode("401\n");
    // The same camera name and address as in SetUp make this a new login of the existing one. Its
    // failure ends that login and its video.
    EXPECT_EQ(-1, Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, "wrong", 0));
    // The CGI camera is shared by the whole suite, so the refusal must be lifted before the next
    // login here and for later tests.
    cgi_->SetMode("");
    EXPECT_FALSE(CameraExists(handle_));
    int after = log.Pictures();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(after, log.Pictures());
    // The next login is a new one, with live play off.
    int again = Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, kPassword, 0);
    // A higher handle shows that the old login was dropped; a repeated login of a live one would
    // have got the same handle.
    EXPECT_GT(again, handle_);
    camkit::SetLastError(0);
    EXPECT_EQ(1, Qm_IpcClient_StopLivePlay(again));
    EXPECT_EQ(CAMKIT_ERR_LIVE_STATE, Qm_Sdk_GetLastError());
}

// Logins and logouts of one camera on two threads while its live video plays
// and the watchdog reopens it: once a logout has returned, its handle's
// callback is called no more and its camera is gone (ThreadSanitizer and
// AddressSanitizer builds see any slot or camera used after it was freed).
TEST_F(MediaTest, LogoutsAndLoginsRaceTheWatchdogWhileLiveVideoPlays)
{
    // Ends the fixture's own login, so that the handles in this test come from the threads below.
    Qm_Ipc_Logout(handle_);
    std::mutex lock;
    // retired holds handles whose logout has returned 0, used the handles the two login loops of
    // the playing threads got. Counting late callbacks this way relies on a retired handle not
    // being given out again.
    std::set<int> retired, used;
    std::atomic<int> late{0}, pictures{0};
    struct Shared {
        std::mutex *lock;
        std::set<int> *retired;
        std::atomic<int> *late, *pictures;
    } shared = {&lock, &retired, &late, &pictures};
    // The lambda captures nothing so that it can serve as a plain callback; all it needs comes in
    // through user.
    LiveDataCallBack callback = [](int handle, int kind, void *, int, int, int, void *user) {
        Shared *s = static_cast<Shared *>(user);
        // The same lock guards the insert after a logout, so a callback is judged either before
        // its handle is retired or after, and the set is not read while it changes.
        std::lock_guard<std::mutex> g(*s->lock);
        if (s->retired->count(handle))
            (*s->late)++;
        if (kind == 0)
            (*s->pictures)++;
    };
    auto logout = [&](int handle) {
        // The handle is retired after the call has returned, because callbacks may still come
        // while the logout runs. When both threads log out the same handle, the one whose call
        // fails adds nothing.
        if (Qm_Ipc_Logout(handle) == 0) {
            std::lock_guard<std::mutex> g(lock);
            retired.insert(handle);
        }
    };
    // One thread plays for 2.5 to 4 s per login; the other logs the same
    // camera in (getting the same handle) and out at random moments, cutting
    // the first one's login while its stream opens or plays.
    const auto until = std::chrono::steady_clock::now() + 10s;
    auto player = [&] {
        // Fixed seeds repeat the same choices and waits in each run, though the threads may still
        // interleave differently.
        std::mt19937 random(1);
        while (std::chrono::steady_clock::now() < until) {
            int handle = Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, kPassword, 0);
            // Handles start at 1000, so anything lower is a failed login and the loop simply tries
            // again.
            if (handle < 1000)
                continue;
            {
                std::lock_guard<std::mutex> g(lock);
                used.insert(handle);
            }
            LiveOptions options = Options((int)(random() % 2));
            Qm_IpcClient_LivePlay(handle, &options, callback, &shared);
            // 2500 plus 0 to 1499 ms, which often outlasts the other thread's next logout.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500 + random() % 1500));
            // About one round in three stops the video first; in the others the logout has to end
            // it.
            if (random() % 3 == 0)
                Qm_IpcClient_StopLivePlay(handle);
            logout(handle);
        }
    };
    auto intruder = [&] {
        std::mt19937 random(2);
        // From the first picture on, so that logouts meet live video.
        testsupport::WaitFor([&] { return pictures.load() > 0; }, 8s);
        while (std::chrono::steady_clock::now() < until) {
            // A wait of 300 to 2799 ms lands the logout at different points of opening, playing
            // and reopening.
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 2500));
            int handle = Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, kPassword, 0);
            if (handle >= 1000)
                logout(handle);
        }
    };
    std::thread a(player), b(intruder);
    a.join();
    b.join();

    // Then calls on a login while another thread logs it out at once: every
    // call either finds the camera whole or fails with code 4.
    std::atomic<int> current{0};
    const auto churnUntil = std::chrono::steady_clock::now() + 2s;
    std::thread caller([&] {
        uint8_t cells[768] = {};
        while (std::chrono::steady_clock::now() < churnUntil) {
            int handle = Qm_Ipc_Login(kCameraName, "127.0.0.1", cgi_->port(), kUser, kPassword, 0);
            if (handle < 1000)
                continue;
            {
                std::lock_guard<std::mutex> g(lock);
                used.insert(handle);
            }
            // Published before the calls below, so the logout can fall before, between or during
            // them.
            current = handle;
            LiveOptions options = Options(1);
            Qm_IpcClient_LivePlay(handle, &options, callback, &shared);
            Qm_IpcClient_DrawGrid(handle, 0, cells);
            Qm_IpcClient_StopLivePlay(handle);
            Qm_IpcClient_LivePlay(handle, &options, callback, &shared);
        }
    });
    std::thread cutter([&] {
        while (std::chrono::steady_clock::now() < churnUntil) {
            // Taking the handle and leaving 0 in one step keeps the cutter from logging out the
            // same published handle twice.
            int handle = current.exchange(0);
            if (handle)
                logout(handle);
            else
                std::this_thread::yield();
        }
    });
    caller.join();
    cutter.join();
    // Both threads stop by the clock, so the last handle may still be waiting here. Left logged
    // in, its camera would fail the check at the end.
    logout(current.load());
    EXPECT_EQ(0, late.load()) << "callbacks after their logout";
    EXPECT_GT(pictures.load(), 0);
    std::lock_guard<std::mutex> g(lock);
    // At least three different handles mean that logins really ended and began anew during the
    // race.
    EXPECT_GT(used.size(), 2u);
    for (int handle : used)
        EXPECT_FALSE(CameraExists(handle)) << handle;
}
