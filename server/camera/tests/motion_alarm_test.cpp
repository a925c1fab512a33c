// A motion schedule on the camera whose box moves and then stands still: a
// motion recording with pre-recording and snapshots, ALARM START then STOP,
// the alarm row and the queued mail.
#include <thread>

#include "CIPCControlModule.h"
#include "LiveTransmit.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"
#include "TestCamera.h"
#include "camera_test_support.h"

using namespace std::chrono_literals;

namespace {

class MotionAlarm : public CameraDbTest {
protected:
    void TearDown() override
    {
        module_.Uninit();
        CameraDbTest::TearDown();
    }
    struct Notice {
        int code, id, state;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return notices_;
    }
    CIPCControlModule module_{nullptr};
    std::mutex lock_;
    std::vector<Notice> notices_;
};

}  // namespace

TEST_F(MotionAlarm, MovingThenStillBox)
{
    testcam::TestCamera cam;
    testcam::Options options;
    // The relay decodes key frames only (one a second here) and starts
    // comparing after ten of them: the box moves long enough for that.
    options.stillAfter = 25;
    ASSERT_TRUE(cam.Start(options)) << cam.error();
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, "
                          "MProtocol) VALUES (1, 'Door', 0, '" + cam.Url("still") + "', '127.0.0.1', 1, 1)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmevent (MEventID, MTriggerValue, MActionValue) VALUES (1, 2, 7)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmaction (MEventID, MImageNum, MFileDuration, MFilePreSave) "
                          "VALUES (1, 2, 5, 3)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock, MMotionGap, MLevel) VALUES (1, REPEAT('1', "
                          "768), 1, 5)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, "
                          "MEnable, MAlarmOrRcd, MEventID) VALUES (1, 'motion', '2000-01-01', '2099-12-31', 1, 0, 1)"));
    for (int d = 0; d < 7; ++d)
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, "
                              "MStopHour, MStopMinute) VALUES (1, " + std::to_string(d) + ", 0, 0, 23, 59)"));
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)"));
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmsmtp SET MAttachmentType = 1 WHERE MSMTPID = 1"));

    module_.SetFreeSpaceFunction([](const std::string &) { return 1e6; });
    CameraModuleHooks hooks;
    hooks.notify = [this](int code, int id, int state) {
        std::lock_guard<std::mutex> lock(lock_);
        notices_.push_back({code, id, state, std::chrono::steady_clock::now()});
    };
    module_.SetHooks(hooks);
    ASSERT_EQ(0, module_.Init());

    auto has = [&](int code) {
        for (const Notice &n : Notices())
            if (n.code == code && n.id == 1)
                return true;
        return false;
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return has(28); }, 45s)) << cam.Log();
    ASSERT_TRUE(testsupport::WaitFor([&] { return has(29); }, 45s));
    // Starts at least 5 s apart, the stop 5 s or more after the last start.
    std::vector<Notice> all = Notices();
    std::chrono::steady_clock::time_point lastStart{};
    for (const Notice &n : all) {
        if (n.code == 28) {
            if (lastStart.time_since_epoch().count())
                EXPECT_GE(n.at - lastStart, 4500ms);
            lastStart = n.at;
        }
        if (n.code == 29)
            EXPECT_GE(n.at - lastStart, 4500ms);
    }
    EXPECT_GE(atoi(Scalar("SELECT COUNT(*) FROM orvserver.qmlog WHERE MLogType = 1 AND MFun = 5 AND "
                          "MDetail = 'Door'").c_str()),
              1);
    // The motion recording: type 2, longer than its 5 s by the pre-recording.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Count("MType = 2 AND MFileType = 1") >= 1; }, 30s));
    int duration = atoi(Scalar("SELECT MDuration FROM orvserver.qmrecordfile WHERE MType = 2 AND MFileType = 1 "
                               "ORDER BY MFileID LIMIT 1").c_str());
    EXPECT_GE(duration, 5);
    EXPECT_GE(Count("MFileType = 0"), 1);   // snapshots
    EXPECT_GE(atoi(Scalar("SELECT COUNT(*) FROM orvserver.qmmailtosend WHERE MDelete = 0 AND "
                          "MAttachmentPath LIKE 'E:%'").c_str()),
              1);
}
