// PTZ, presets, tours, focus and picture actions of the camera module as the
// fake ONVIF camera receives them, the PTZ cache, and the bounds against a
// camera that falls silent.
#include <string.h>

#include <chrono>
#include <functional>

#include "CIPCControlModule.h"
#include "FakeOnvifCamera.h"
#include "camera_test_support.h"
#include "onvifcore.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own module object.
// Tests start their fake cameras themselves, and the camera id ties a camera to its database row.
class PtzControl : public CameraDbTest {
protected:
    void SetUp() override
    {
        CameraDbTest::SetUp();
        Empty({"qmipcinfo"});
        // Short time-outs keep the silent camera test quick. They are set through a free function
        // and not on the module, so they would outlast this test; TearDown therefore sets 3000 and
        // 8000 for whatever runs next.
        onvifcore::SetDefaultTimeouts(1000, 2000);
        module_.reset(new CIPCControlModule(nullptr));
    }
    void TearDown() override
    {
        // The module goes first, while the base fixture it was used with is still set up.
        module_.reset();
        onvifcore::SetDefaultTimeouts(3000, 8000);
        CameraDbTest::TearDown();
    }
    ::testing::AssertionResult Start(onvifcam::FakeOnvifCamera &cam, int id, const std::vector<std::string> &extra = {})
    {
        onvifcam::Options o;
        o.user = "admin";
        o.password = "pw";
        o.extra = extra;
        o.httpPort = testsupport::FreePort();
        if (!cam.Start(o))
            return ::testing::AssertionFailure() << cam.error();
        // The row is written after the camera has started, because it stores the port the camera
        // reports. User and password must equal those in the options above, or the token checks on
        // the requests would fail.
        db_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
                 "MPassword, MEnable, MIndex, MModel, MHttpPort) VALUES (" + std::to_string(id) + ", 'Dome', 1, "
                 "'127.0.0.1', '127.0.0.1', " + std::to_string(cam.port()) + ", 'admin', 'pw', 0, -1, 'ACME-2', " +
                 std::to_string(o.httpPort) + ")");
        return ::testing::AssertionSuccess();
    }
    // Counts from the last ClearLog, or from the start of the camera if there was none. The cast
    // lets the result be compared with plain int literals.
    int Count(const onvifcam::FakeOnvifCamera &cam, const char *op) { return (int)cam.Requests(op).size(); }

    std::unique_ptr<CIPCControlModule> module_;
};

// args lists only the arguments worth checking; others in the request are not looked at.
struct Step {
    const char *what;
    std::function<int()> run;
    int rc;
    const char *op;       // the last request's operation; "" when nothing may be sent
    std::vector<std::pair<std::string, std::string>> args;
};

TEST_F(PtzControl, EveryActionReachesTheCameraAsItsOperation)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(Start(cam, 1));
    CIPCControlModule &m = *module_;
    auto Control = [&](int action, int value, const char *param = "") {
        // The action is wrapped, not run, so building the table sends nothing. The values are
        // captured by copy because they are parameters of the outer lambda and gone by the time
        // the step runs.
        return [&m, action, value, param] { return m.ControlIpc(1, action, value, param); };
    };
    // Token -1 marks an entry as unfilled, which lets the checks after the loop see where the
    // returned list ends.
    PresetEntry presets[255];
    for (PresetEntry &p : presets) {
        p.nToken = -1;
        p.szName[0] = 0;
    }
    TourEntry tours[8];
    memset(tours, 0, sizeof tours);
    TourPoint points[48];
    // Each point is preset, speed, stay time in seconds. Tour speeds are divided by 40, so 5 is
    // sent as 0.125 and 10 as 0.25, while a move divides by 10 and sends 5 as 0.5.
    const TourPoint added[2] = {{1, 5, 10}, {2, 10, 3}};
    const TourPoint modified[1] = {{1, 10, 4}};
    // All steps share one camera, so their order matters. Calling preset 2 puts the camera there,
    // which is why renaming 2 goes through and renaming 1 stops after GetStatus. The lists are
    // read before the steps that change or remove what they hold, and the tour is added before it
    // is played and removed. Actions with no operation still return 0; only a bad camera id or a
    // null pointer gives -1.
    const Step steps[] = {
        {"up at 5", Control(0, 5), 0, "ContinuousMove", {{"Velocity/PanTilt@x", "0"}, {"Velocity/PanTilt@y", "0.5"}}},
        {"right at 10", Control(3, 10), 0, "ContinuousMove", {{"Velocity/PanTilt@x", "1"}, {"Velocity/PanTilt@y", "0"}}},
        {"down-left at 2", Control(6, 2), 0, "ContinuousMove",
         {{"Velocity/PanTilt@x", "-0.2"}, {"Velocity/PanTilt@y", "-0.2"}}},
        {"zoom out", Control(8, 5), 0, "ContinuousMove", {{"Velocity/Zoom@x", "-0.5"}}},
        {"zoom in", Control(9, 2), 0, "ContinuousMove", {{"Velocity/Zoom@x", "0.2"}}},
        {"stop", Control(103, 0), 0, "Stop", {{"ProfileToken", "prof_main"}, {"PanTilt", "true"}, {"Zoom", "true"}}},
        {"focus near", Control(10, 5), 0, "Move", {{"Focus/Continuous/Speed", "0.5"}, {"VideoSourceToken", "VideoSource_1"}}},
        {"focus far", Control(11, 5), 0, "Move", {{"Focus/Continuous/Speed", "-0.5"}}},
        {"focus stop", Control(110, 0), 0, "Stop", {{"VideoSourceToken", "VideoSource_1"}}},
        {"iris close", Control(12, 1), 0, "", {}},
        {"iris open", Control(13, 1), 0, "", {}},
        {"auto scan", Control(80, 1), 0, "", {}},
        {"light off", Control(81, 1), 0, "SendAuxiliaryCommand", {{"AuxiliaryData", "tt:IRLamp|Off"}}},
        {"light on", Control(82, 1), 0, "SendAuxiliaryCommand", {{"AuxiliaryData", "tt:IRLamp|On"}}},
        {"wiper off", Control(83, 1), 0, "SendAuxiliaryCommand", {{"AuxiliaryData", "tt:Wiper|Off"}}},
        {"wiper on", Control(84, 1), 0, "SendAuxiliaryCommand", {{"AuxiliaryData", "tt:Wiper|On"}}},
        {"auto focus", Control(109, 1), 0, "SetImagingSettings", {{"ImagingSettings/Focus/AutoFocusMode", "AUTO"}}},
        {"manual focus", Control(111, 1), 0, "SetImagingSettings", {{"ImagingSettings/Focus/AutoFocusMode", "MANUAL"}}},
        {"presets list", [&] { return m.GetPtzPresets(1, presets, 255); }, 0, "GetPresets", {}},
        {"call preset 2", Control(105, 2), 0, "GotoPreset", {{"PresetToken", "2"}}},
        {"rename at the preset", Control(108, 2, "Yard"), 0, "SetPreset", {{"PresetToken", "2"}, {"PresetName", "Yard"}}},
        // Renaming stores the position too: away from the preset nothing is set.
        {"rename away from it", Control(108, 1, "Front"), 0, "GetStatus", {}},
        {"set preset 1", Control(106, 1), 0, "SetPreset", {{"PresetToken", "1"}, {"PresetName", "Door"}}},
        {"set a new preset 5", Control(106, 5), 0, "SetPreset", {{"PresetName", "Preset_5"}}},
        {"add tour 1", [&] { return m.AddPresetTour(1, "Tour_1", added, 2); }, 0, "ModifyPresetTour",
         {{"PresetTour/Name", "Tour_1"}, {"PresetTour/TourSpot/PresetDetail/PresetToken", "1"},
          {"PresetTour/TourSpot/Speed/PanTilt@x", "0.125"}, {"PresetTour/TourSpot/StayTime", "PT10S"}}},
        {"tours list", [&] { return m.GetPresetTours(1, tours, 8); }, 0, "GetPresetTours", {}},
        {"tour points", [&] { return m.GetPresetTour(1, "Tour_1", points, 48); }, 0, "GetPresetTour",
         {{"PresetTourToken", "tour_1"}}},
        {"modify tour 1", [&] { return m.ModifyPresetTour(1, "Tour_1", modified, 1); }, 0, "ModifyPresetTour",
         {{"PresetTour@token", "tour_1"}, {"PresetTour/TourSpot/Speed/PanTilt@x", "0.25"},
          {"PresetTour/TourSpot/StayTime", "PT4S"}}},
        {"play tour 1", Control(114, 1), 0, "OperatePresetTour", {{"PresetTourToken", "tour_1"}, {"Operation", "Start"}}},
        {"stop tour 1", Control(115, 1), 0, "OperatePresetTour", {{"PresetTourToken", "tour_1"}, {"Operation", "Stop"}}},
        {"remove tour 1", Control(117, 1), 0, "RemovePresetTour", {{"PresetTourToken", "tour_1"}}},
        {"remove preset 2", Control(107, 2), 0, "RemovePreset", {{"PresetToken", "2"}}},
        // 50 % on 0..100 is 49.5; without stored percentages the others keep
        // the camera's values.
        {"brightness 50 %", Control(85, 50), 0, "SetImagingSettings",
         {{"ImagingSettings/Brightness", "49.5"}, {"ImagingSettings/Contrast", "50"},
          {"ImagingSettings/ColorSaturation", "50"}, {"ImagingSettings/Sharpness", "50"}}},
        {"all four 20 %", Control(89, 20), 0, "SetImagingSettings",
         {{"ImagingSettings/Brightness", "19.8"}, {"ImagingSettings/Contrast", "19.8"},
          {"ImagingSettings/ColorSaturation", "19.8"}, {"ImagingSettings/Sharpness", "19.8"}}},
        {"no such action", Control(104, 1), 0, "", {}},
        {"no such camera", [&] { return m.ControlIpc(99, 0, 5, ""); }, -1, "", {}},
        {"no array", [&] { return m.GetPtzPresets(1, nullptr, 255); }, -1, "", {}},
        {"no tour name", [&] { return m.GetPresetTour(1, nullptr, points, 48); }, -1, "", {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Without this a step that sends nothing would be judged by the requests of the step
        // before.
        cam.ClearLog();
        EXPECT_EQ(s.rc, s.run());
        std::vector<onvifcam::Request> all = cam.Requests();
        if (!*s.op) {
            // The message is evaluated only when the check fails, so front() is never called on an
            // empty list.
            EXPECT_TRUE(all.empty()) << all.front().op;
            continue;
        }
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(all.empty());
        // An action may ask the camera several things first, so only the final request is held
        // against the expected operation.
        const onvifcam::Request &last = all.back();
        EXPECT_EQ(s.op, last.op);
        for (const auto &a : s.args)
            EXPECT_EQ(a.second, last.Arg(a.first)) << a.first;
        // The clock and the capabilities are open to anyone (as on real
        // cameras); everything else went out with a valid token.
        for (const onvifcam::Request &r : all)
            if (r.op != "GetSystemDateAndTime" && r.op != "GetCapabilities")
                EXPECT_EQ("ok", r.auth) << r.op;
    }
    // The lists as the control thread answers them.
    EXPECT_EQ(1, presets[0].nToken);
    EXPECT_STREQ("Door", presets[0].szName);
    EXPECT_EQ(2, presets[1].nToken);
    EXPECT_EQ(-1, presets[2].nToken);
    EXPECT_STREQ("Tour_1", tours[0].szName);
    EXPECT_EQ(1, tours[0].nToken);
    EXPECT_EQ(1, tours[0].flags[0]);
    // Read before the tour was modified, so this is the first point as added: 0.125 on the wire
    // comes back as speed 5.
    EXPECT_EQ(1, points[0].nPreset);
    EXPECT_EQ(5, points[0].nSpeed);
    EXPECT_EQ(10, points[0].nTime);
}

TEST_F(PtzControl, PicturePercentagesComeFromTheStoredRowsAndTheirRanges)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(Start(cam, 1, {"--imaging-range", "0:255"}));
    // The load stores the percentages and ranges that the next two actions build on.
    ASSERT_EQ(0, module_->LoadIpcInfoByOnvif(1));
    ASSERT_EQ(0, module_->ControlIpc(1, 85, 40, ""));
    cam.ClearLog();
    // Changing the contrast sends the other values too, taken from the stored row: brightness 40
    // goes out as 40 * 254 / 100 = 101.6.
    ASSERT_EQ(0, module_->ControlIpc(1, 86, 100, ""));
    // at(0) throws when no such request came, which GoogleTest reports as a failure.
    onvifcam::Request set = cam.Requests("SetImagingSettings").at(0);
    EXPECT_EQ("101.6", set.Arg("ImagingSettings/Brightness"));     // the stored 40 % of 0..254
    EXPECT_EQ("254", set.Arg("ImagingSettings/Contrast"));
    EXPECT_EQ("127", set.Arg("ImagingSettings/Sharpness"));        // 50 % read at the load
    // The row keeps percentages, not camera units, and both actions wrote theirs back. The query
    // names no camera, so it has to run before the others are started.
    EXPECT_EQ("40|100|50|50|0|255", Scalar("SELECT CONCAT_WS('|', MBrightness, MContrast, MColorSaturation, "
                                           "MSharpness, MContrastMin, MContrastMax) FROM orvserver.qmipcinfo WHERE "
                                           "MStreamType = 0"));

    // A camera reporting 0..1: the formula cannot use it, so the fallback.
    onvifcam::FakeOnvifCamera unit;
    ASSERT_TRUE(Start(unit, 2, {"--imaging-range", "0:1"}));
    EXPECT_EQ(0, module_->ControlIpc(2, 85, 50, ""));
    EXPECT_EQ("49.5", unit.Requests("SetImagingSettings").at(0).Arg("ImagingSettings/Brightness"));

    // No options at all: 0..100 or the ranges stored before.
    onvifcam::FakeOnvifCamera none;
    ASSERT_TRUE(Start(none, 3, {"--no-imaging-options"}));
    // The load must come before the UPDATE, which needs an existing row to change.
    ASSERT_EQ(0, module_->LoadIpcInfoByOnvif(3));
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipcinfo SET MBrightnessMin = 20, MBrightnessMax = 61 WHERE MIPCID = 3"));
    ASSERT_EQ(0, module_->ControlIpc(3, 85, 50, ""));
    // 20 + 50 * (61 - 20 - 1) / 100 = 40. The default 0..100 would have given 49.5, so the result
    // shows that the stored bounds were used.
    EXPECT_EQ("40", none.Requests("SetImagingSettings").at(0).Arg("ImagingSettings/Brightness"));
}

TEST_F(PtzControl, TheCacheSavesTheQueriesUntilAChangeOrAFailure)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(Start(cam, 1));
    ASSERT_EQ(0, module_->Init());
    ASSERT_EQ(0, module_->ControlIpc(1, 0, 5, ""));
    ASSERT_EQ(0, module_->ControlIpc(1, 103, 0, ""));
    PresetEntry presets[4];
    ASSERT_EQ(0, module_->GetPtzPresets(1, presets, 4));
    // Move, stop and preset list together cost one query of each kind. The log is not cleared in
    // this test, so the later counts include these.
    EXPECT_EQ(1, Count(cam, "GetCapabilities"));
    EXPECT_EQ(1, Count(cam, "GetProfiles"));
    EXPECT_EQ(2, Count(cam, "ContinuousMove") + Count(cam, "Stop"));
    // A camera change (CLT_IPC_CHANGED) may have moved it: asked again.
    module_->GetNewIPCFromDataBase("admin", "10.0.0.9");
    ASSERT_EQ(0, module_->ControlIpc(1, 0, 5, ""));
    EXPECT_EQ(2, Count(cam, "GetCapabilities"));
    // So after a failed call.
    EXPECT_EQ(0, module_->ControlIpc(1, 105, 77, ""));   // no preset 77
    ASSERT_EQ(0, module_->ControlIpc(1, 0, 5, ""));
    EXPECT_EQ(3, Count(cam, "GetCapabilities"));
    EXPECT_EQ(3, Count(cam, "GetProfiles"));

    // A camera that falls silent: every call within its time-out (2 s here),
    // cached or not.
    ASSERT_TRUE(cam.Freeze());
    TourPoint points[48];
    // The order matters: the first move uses the cached data, and its failure drops it, so the
    // second has to begin with the queries.
    const std::pair<const char *, std::function<int()>> calls[] = {
        {"move, cached", [&] { return module_->ControlIpc(1, 0, 5, ""); }},
        {"move, asked again", [&] { return module_->ControlIpc(1, 0, 5, ""); }},
        {"picture", [&] { return module_->ControlIpc(1, 85, 50, ""); }},
        {"presets", [&] { return module_->GetPtzPresets(1, presets, 4); }},
        {"tour points", [&] { return module_->GetPresetTour(1, "Tour_1", points, 48); }},
    };
    for (const auto &c : calls) {
        // A steady clock, so a change of the system time cannot distort the measurement.
        auto start = Clock::now();
        c.second();
        // Only the duration is checked, not the return value. The limit is the 2000 ms time-out
        // plus a second of slack for a busy machine.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 3000)
            << c.first;
    }
    // The camera answers again before the module shuts down, so Uninit does not face a silent one.
    cam.Thaw();
    module_->Uninit();
}

} // namespace
