// Moves, auxiliary commands, presets and preset tours: each call against the
// operation and arguments the fake camera logged.
#include <gtest/gtest.h>

#include <string.h>

#include "FakeOnvifCamera.h"
#include "onvifcore.h"

namespace {

// Drives the PTZ client against a fake camera and compares each call with the operation and
// arguments the camera logged. Start brings up the camera, loads its first profile through the
// media client, hands that profile to the PTZ client and then empties the log, so a test sees just
// its own requests. Most tests walk a table, clearing the log before each row. In the preset and
// tour tables the rows build on each other, because the camera keeps its state between them. The
// last test works without the fixture, to cover a client that has no profile.
class PtzControl : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because some tests need extra options for the camera.
    void Start(const std::vector<std::string> &extra = {})
    {
        onvifcam::Options o;
        o.user = "admin";
        o.password = "pw";
        o.extra = extra;
        ASSERT_TRUE(cam.Start(o)) << cam.error();
        memset(&media, 0, sizeof media);
        CMedia m(cam.ServiceUrl("media").c_str(), "admin", "pw");
        ASSERT_EQ(0, m.Init_Media());
        ASSERT_EQ(0, m.LoadMediaInfo(&media, 1));
        ASSERT_EQ(0, ptz.Init_Ptz(cam.ServiceUrl("ptz").c_str(), "admin", "pw", &media,
                                  cam.ServiceUrl("imaging").c_str()));
        // Loading the profile sent requests of its own, which Only would otherwise count.
        cam.ClearLog();
    }
    // The one request the last call sent.
    onvifcam::Request Only()
    {
        auto all = cam.Requests();
        // Not an ASSERT, because those need a function returning void. With an empty log the
        // caller gets a blank Request, and back() is not called on an empty vector.
        EXPECT_EQ(1u, all.size());
        return all.empty() ? onvifcam::Request() : all.back();
    }

    onvifcam::FakeOnvifCamera cam;
    Media media;
    CPtzMgr ptz;
};

TEST_F(PtzControl, MovesAndStop)
{
    Start();
    // Speed is divided by 10 after being held to 1..10: 3 gives 0.3, 0 gives 0.1 and 99 gives 1.
    // Directions 0 to 7 pan and tilt, 8 and 9 zoom.
    struct {
        int direction, speed;
        const char *pan, *tilt, *zoom;   // nullptr: not in the request
    } cases[] = {
        {0, 5, "0", "0.5", nullptr},   {1, 5, "0", "-0.5", nullptr},  {2, 5, "-0.5", "0", nullptr},
        {3, 5, "0.5", "0", nullptr},   {4, 5, "-0.5", "0.5", nullptr}, {5, 3, "0.3", "0.3", nullptr},
        {6, 10, "-1", "-1", nullptr},  {7, 1, "0.1", "-0.1", nullptr}, {8, 5, nullptr, nullptr, "-0.5"},
        {9, 5, nullptr, nullptr, "0.5"}, {0, 0, "0", "0.1", nullptr},   {3, 99, "1", "0", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction) + " speed " + std::to_string(c.speed));
        cam.ClearLog();
        ASSERT_EQ(0, ptz.MoveQmPtz(c.direction, c.speed));
        onvifcam::Request r = Only();
        EXPECT_EQ("ContinuousMove", r.op);
        EXPECT_EQ("ok", r.auth);
        EXPECT_EQ("prof_main", r.Arg("ProfileToken"));
        // Absence is checked as well as value: a zoom must carry no PanTilt element at all, not
        // one with zeros, and a pan or tilt no Zoom.
        EXPECT_EQ(c.pan != nullptr, r.Has("Velocity/PanTilt@x"));
        if (c.pan) {
            EXPECT_EQ(c.pan, r.Arg("Velocity/PanTilt@x"));
            EXPECT_EQ(c.tilt, r.Arg("Velocity/PanTilt@y"));
        }
        EXPECT_EQ(c.zoom != nullptr, r.Has("Velocity/Zoom@x"));
        if (c.zoom)
            EXPECT_EQ(c.zoom, r.Arg("Velocity/Zoom@x"));
    }
    cam.ClearLog();
    // 10 is the first number past the last direction, and it must be refused before anything is
    // sent.
    EXPECT_EQ(-1, ptz.MoveQmPtz(10, 5));
    EXPECT_TRUE(cam.Requests().empty());
    // The refused move logged nothing, so the Stop is alone in the log without another ClearLog.
    ASSERT_EQ(0, ptz.StopQmPtz());
    onvifcam::Request stop = Only();
    EXPECT_EQ("Stop", stop.op);
    EXPECT_EQ("http://www.onvif.org/ver20/ptz/wsdl", stop.ns);
    EXPECT_EQ("true", stop.Arg("PanTilt"));
    EXPECT_EQ("true", stop.Arg("Zoom"));
}

TEST_F(PtzControl, Commands)
{
    Start();
    // Commands 12 and 13 go to the imaging service, whose address Start gave as the last argument
    // of Init_Ptz. The others that succeed are auxiliary commands of the PTZ service.
    struct {
        int command;
        int result;
        const char *op;                 // nullptr: nothing sent
        const char *path, *value;
    } cases[] = {
        {2, -1, nullptr, nullptr, nullptr},
        {3, -1, nullptr, nullptr, nullptr},
        {4, -1, nullptr, nullptr, nullptr},
        {5, 0, "SendAuxiliaryCommand", "AuxiliaryData", "tt:IRLamp|Off"},
        {6, 0, "SendAuxiliaryCommand", "AuxiliaryData", "tt:IRLamp|On"},
        {7, 0, "SendAuxiliaryCommand", "AuxiliaryData", "tt:Wiper|Off"},
        {8, 0, "SendAuxiliaryCommand", "AuxiliaryData", "tt:Wiper|On"},
        {12, 0, "SetImagingSettings", "ImagingSettings/Focus/AutoFocusMode", "AUTO"},
        {13, 0, "SetImagingSettings", "ImagingSettings/Focus/AutoFocusMode", "MANUAL"},
        {99, -1, nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        cam.ClearLog();
        EXPECT_EQ(c.result, ptz.SendPtzCmd(c.command, 5));
        if (!c.op) {
            EXPECT_TRUE(cam.Requests().empty());
            continue;
        }
        onvifcam::Request r = Only();
        EXPECT_EQ(c.op, r.op);
        EXPECT_EQ(c.value, r.Arg(c.path));
        // The focus mode names the profile's video source.
        if (r.op == "SetImagingSettings")
            EXPECT_EQ("VideoSource_1", r.Arg("VideoSourceToken"));
    }
}

TEST_F(PtzControl, PresetsOfDecimalTokens)
{
    Start();
    PresetInfo list[255];
    // The -1 marks an entry as unused, which is how the end of the camera's presets is recognised
    // below.
    for (auto &p : list) {
        p.nToken = -1;
        p.szName[0] = 0;
    }
    ASSERT_EQ(0, ptz.GetPtzPresets(list, 255));
    EXPECT_EQ(1, list[0].nToken);
    EXPECT_STREQ("Door", list[0].szName);
    EXPECT_EQ(2, list[1].nToken);
    EXPECT_EQ(-1, list[2].nToken);

    struct Step {
        const char *what;
        // Wrapped in a function so that the call runs inside the loop, after the log has been
        // cleared, and not while the table is built.
        std::function<int()> call;
        int result;
        const char *op;                 // the last request's operation; nullptr: none changed anything
        const char *path, *value;
    };
    // The order matters. Renaming goes out as a SetPreset, which also stores the current position,
    // so it is refused after the move away and works once the camera is back at preset 1. The
    // second removal of 2 fails because the first one succeeded.
    const Step steps[] = {
        {"call", [&] { return ptz.GotoPreset(2); }, 0, "GotoPreset", "PresetToken", "2"},
        {"set a preset the camera has", [&] { return ptz.SetPreset(1); }, 0, "SetPreset", "PresetToken", "1"},
        {"set a new one", [&] { return ptz.SetPreset(7); }, 0, "SetPreset", "PresetName", "Preset_7"},
        {"move away", [&] { return ptz.MoveQmPtz(3, 5); }, 0, "ContinuousMove", "ProfileToken", "prof_main"},
        {"rename away from it", [&] { return ptz.RenamePreset(1, "Front"); }, -1, nullptr, nullptr, nullptr},
        {"go there", [&] { return ptz.GotoPreset(1); }, 0, "GotoPreset", "PresetToken", "1"},
        {"rename at it", [&] { return ptz.RenamePreset(1, "Front <door> & \"yard\""); }, 0, "SetPreset",
         "PresetName", "Front <door> & \"yard\""},
        {"remove", [&] { return ptz.RemovePreset(2); }, 0, "RemovePreset", "PresetToken", "2"},
        {"remove one the camera lacks", [&] { return ptz.RemovePreset(2); }, -1, nullptr, nullptr, nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        cam.ClearLog();
        EXPECT_EQ(s.result, s.call());
        // A call may read presets or status before it acts, so the last request is compared, not
        // the number of requests.
        auto all = cam.Requests();
        if (!s.op) {
            for (const auto &r : all)
                EXPECT_TRUE(r.op == "GetPresets" || r.op == "GetStatus") << r.op;
            continue;
        }
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(s.op, all.back().op);
        EXPECT_EQ(s.value, all.back().Arg(s.path));
    }
    // The stored name keeps the preset's name when it is set again, and the
    // rename reached the camera as text.
    for (auto &p : list)
        p.nToken = -1;
    // Preset 2 was removed above, so 7 is now the second entry.
    ASSERT_EQ(0, ptz.GetPtzPresets(list, 255));
    EXPECT_EQ(1, list[0].nToken);
    EXPECT_STREQ("Front <door> & \"yard\"", list[0].szName);
    EXPECT_EQ(7, list[1].nToken);   // the camera chose token 3; the number stays the one asked for
    EXPECT_STREQ("Preset_7", list[1].szName);
}

TEST_F(PtzControl, PresetsOfOtherTokensGetNumbersInTheOrderSeen)
{
    // Neither token is a decimal number, so both are numbered by their place in the list: Hall 1
    // and Door 2.
    Start({"--presets", "Hall=Hall@0,0,0;Door=Door@0.5,0.5,0", "--preset-tokens", "named"});
    PresetInfo list[4];
    for (auto &p : list)
        p.nToken = -1;
    ASSERT_EQ(0, ptz.GetPtzPresets(list, 4));
    EXPECT_EQ(1, list[0].nToken);
    EXPECT_STREQ("Hall", list[0].szName);
    EXPECT_EQ(2, list[1].nToken);

    cam.ClearLog();
    ASSERT_EQ(0, ptz.GotoPreset(2));
    EXPECT_EQ("Door", cam.Requests("GotoPreset").at(0).Arg("PresetToken"));
    // A new preset: the camera names its token, the number stays the one asked for.
    ASSERT_EQ(0, ptz.SetPreset(5));
    // Without this, at(0) below would still find the earlier GotoPreset to Door.
    cam.ClearLog();
    ASSERT_EQ(0, ptz.GotoPreset(5));
    EXPECT_EQ("PresetToken_1", cam.Requests("GotoPreset").at(0).Arg("PresetToken"));
    // Another object of the same camera numbers them alike.
    CPtzMgr other;
    ASSERT_EQ(0, other.Init_Ptz(cam.ServiceUrl("ptz").c_str(), "admin", "pw", &media));
    for (auto &p : list)
        p.nToken = -1;
    ASSERT_EQ(0, other.GetPtzPresets(list, 4));
    EXPECT_EQ(1, list[0].nToken);
    EXPECT_EQ(2, list[1].nToken);
    // An object that numbered the tokens afresh would give this one 3. Getting 5 shows that the
    // numbers outlive the CPtzMgr that assigned them.
    EXPECT_EQ(5, list[2].nToken);
}

TEST_F(PtzControl, PresetTours)
{
    Start();
    // The fields are preset, speed and time. The last point is all -1, an unused entry, although
    // the count of 3 given to AddPresetTour includes it.
    const TourInfo points[] = {{1, 5, 10}, {2, 30, 15}, {-1, -1, -1}};
    struct Step {
        const char *what;
        std::function<int()> call;
        int result;
        std::vector<const char *> ops;   // the operations that changed something, in order
    };
    const Step steps[] = {
        {"add", [&] { return ptz.AddPresetTour("Tour_1", points, 3); }, 0, {"CreatePresetTour", "ModifyPresetTour"}},
        {"play", [&] { return ptz.PlayPresetTour(1); }, 0, {"OperatePresetTour"}},
        {"stop", [&] { return ptz.StopPresetTour(1); }, 0, {"OperatePresetTour"}},
        {"play a tour the camera lacks", [&] { return ptz.PlayPresetTour(4); }, -1, {}},
        {"modify", [&] { return ptz.ModifyPresetTour("Tour_1", points, 1); }, 0, {"ModifyPresetTour"}},
        {"a point at a preset the camera lacks", [&] {
             // The camera has no preset 9. The whole tour is refused, and no ModifyPresetTour goes
             // out.
             const TourInfo bad[] = {{9, 5, 5}};
             return ptz.ModifyPresetTour("Tour_1", bad, 1);
         }, -1, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        cam.ClearLog();
        EXPECT_EQ(s.result, s.call());
        std::vector<std::string> ops;
        // Operations that start with Get are reads and are left out. rfind with position 0 matches
        // at the start of the name only.
        for (const auto &r : cam.Requests())
            if (r.op.rfind("Get", 0) != 0)
                ops.push_back(r.op);
        EXPECT_EQ(std::vector<std::string>(s.ops.begin(), s.ops.end()), ops);
    }
    cam.ClearLog();
    // Writes both points again, because the "modify" step above cut the tour down to one.
    ASSERT_EQ(0, ptz.ModifyPresetTour("Tour_1", points, 2));
    auto modify = cam.Requests("ModifyPresetTour").at(0);
    EXPECT_EQ("Tour_1", modify.Arg("PresetTour/Name"));
    // A speed of 1..40 is sent as a fraction of 40: 5 / 40 = 0.125. Reading the tour back
    // multiplies again, so 5 returns as 5.
    EXPECT_EQ("0.125", modify.Arg("PresetTour/TourSpot/Speed/PanTilt@x"));
    EXPECT_EQ("PT10S", modify.Arg("PresetTour/TourSpot/StayTime"));
    EXPECT_EQ("1", modify.Arg("PresetTour/TourSpot/PresetDetail/PresetToken"));

    // Started again so that bRunning has something to report; the steps above left the tour
    // stopped.
    ASSERT_EQ(0, ptz.PlayPresetTour(1));
    PresetTourInfo tours[8];
    memset(tours, 0, sizeof tours);
    ASSERT_EQ(0, ptz.GetPresetTours(tours, 8));
    EXPECT_STREQ("Tour_1", tours[0].szName);
    EXPECT_EQ(1, tours[0].nToken);
    EXPECT_EQ(1, tours[0].bUsable);
    EXPECT_EQ(1, tours[0].bRunning);

    TourInfo back[48];
    for (auto &p : back)
        p = {-1, -1, -1};
    ASSERT_EQ(0, ptz.GetPresetTour("Tour_1", back, 48));
    EXPECT_EQ(1, back[0].nPreset);
    EXPECT_EQ(5, back[0].nSpeed);
    EXPECT_EQ(10, back[0].nTime);
    EXPECT_EQ(2, back[1].nPreset);
    EXPECT_EQ(30, back[1].nSpeed);   // a speed of 1..40 comes back as it was written
    EXPECT_EQ(15, back[1].nTime);
    EXPECT_EQ(-1, back[2].nPreset);

    cam.ClearLog();
    ASSERT_EQ(0, ptz.RemovePresetTour("Tour_1"));
    EXPECT_EQ(1u, cam.Requests("RemovePresetTour").size());
    EXPECT_EQ(-1, ptz.GetPresetTour("Tour_1", back, 48));
}

TEST(PtzControlNoProfile, CallsWithoutAProfileSendNothing)
{
    onvifcam::FakeOnvifCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    CPtzMgr ptz;
    // Initialising without a profile succeeds. It is the later calls that refuse, since they have
    // no profile token to send.
    EXPECT_EQ(0, ptz.Init_Ptz(cam.ServiceUrl("ptz").c_str(), "", "", nullptr));
    EXPECT_EQ(-1, ptz.MoveQmPtz(0, 5));
    EXPECT_EQ(-1, ptz.StopQmPtz());
    PresetInfo list[2];
    EXPECT_EQ(-1, ptz.GetPtzPresets(list, 2));
    // The log was never cleared here, so this also shows that Init_Ptz sent nothing.
    EXPECT_TRUE(cam.Requests().empty());
    CPtzMgr none;
    EXPECT_EQ(-1, none.Init_Ptz("", "", "", nullptr));
}

} // namespace
