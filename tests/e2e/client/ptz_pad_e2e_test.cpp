// The Live page's PTZ pad against a real deskhub on a MariaDB of its own,
// whose ONVIF cameras are fake ONVIF cameras (stream addresses at the test
// camera): what each button and the image panel's commands do at the camera,
// a hold on a stepped clock, the operation-log rows, auto scan on a pane
// reconnecting, a hold ended by a new selection; the capability each model
// gives the pages, none of it asking deskhub for lists, and a silent camera
// that holds no other pane's click.
#include <chrono>
#include <set>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "CLiveSideBar.h"
#include "OnvifHubTest.h"
#include "PtzControlCodes.h"
#include "PtzCtrlDlg.h"

using namespace clientcore;
using clientui::PtzCtrlDlg;
using clientui::PtzPageTarget;

namespace {

const char kUser[] = "ptzadmin";
const char kPassword[] = "ptzPass1";

// The server's cameras: 1 to 4 are ONVIF cameras of the fakes below, 5 an
// RTSP camera.
struct ServerCamera {
    const char *name;
    std::vector<std::string> fake;   // the fake's options
    bool ptz, own;                   // the capability the pages are to get
};
const ServerCamera kCameras[] = {
    {"dome", {"--model", "RE-ZAB61X"}, true, true},
    {"fixed", {"--no-ptz", "--model", "RE-ZAB61X"}, false, false},
    {"box", {"--model", "RE-ZAB11X"}, false, true},
    {"third", {"--model", "ACME-2"}, true, false},
    {"rtsp", {}, false, false},
};
const int kOnvifCameras = 4;

// A request as the table reads it: the operation with the argument that
// tells its kind.
std::string Said(const onvifcam::Request &r)
{
    if (r.op == "ContinuousMove")
        return r.Has("Velocity/Zoom@x") ? "zoom " + r.Arg("Velocity/Zoom@x")
                                        : "move " + r.Arg("Velocity/PanTilt@x") + "," + r.Arg("Velocity/PanTilt@y");
    if (r.op == "Stop")
        return r.ns.find("imaging") != std::string::npos ? "focus stop" : "stop";
    if (r.op == "Move")
        return "focus";
    if (r.op == "SendAuxiliaryCommand")
        return r.Arg("AuxiliaryData");
    if (r.op == "SetImagingSettings")
        return r.Has("ImagingSettings/Focus/AutoFocusMode") ? "focus mode " + r.Arg("ImagingSettings/Focus/AutoFocusMode")
                                                             : "picture " + r.Arg("ImagingSettings/Brightness");
    return "";
}

class PtzPadE2E : public OnvifHubTest {
protected:
    static void SetUpTestSuite()
    {
        if (!StartHubDatabase(kUser, kPassword))
            return;
        for (int i = 0; i < kOnvifCameras; i++) {
            fakes_[i] = StartFake(kCameras[i].fake);
            if (!fakes_[i])
                return;
            AddOnvifCamera(i + 1, kCameras[i].name, *fakes_[i]);
        }
        hubDb_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MEnable, "
                    "MProtocol, MIndex, MStreamType) VALUES (5, 'rtsp', 0, " +
                    testsupport::Quote(camera_->Url("h264main")) + ", " +
                    testsupport::Quote(camera_->Url("h264sub")) + ", '127.0.0.1', 1, 1, -1, 2)");
        StartHub();
    }
    void SetUp() override
    {
        LogIn(kUser, kPassword, 5);
        if (HasFatalFailure())
            return;
        OpenLivePage(9, 5);
        if (HasFatalFailure())
            return;
        page_->SideBar()->OnFolderChange(1);
        pad_ = page_->SideBar()->PtzPad();
        pad_->SetClock([this] { return now_; });
        clientui::PtzPages pages;
        pages.select = [this](const PtzPageTarget &t) { told_.push_back(t); };
        pad_->SetPages(pages);
    }
    // A click on the camera's pane; its wall time.
    std::chrono::milliseconds ClickPane(int ipcId)
    {
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(Pane(ipcId), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    // The pages told of the camera; false when they were not within the time.
    bool Told(int ipcId, PtzPageTarget *out)
    {
        const bool ok = uitest::PumpUntil(
            [&] { return !told_.empty() && told_.back().cameraId == ipcId && told_.back().known; }, 10000);
        if (ok && out)
            *out = told_.back();
        return ok;
    }
    QToolButton *Button(int id) { return pad_->Button(id); }
    void Hold(int id, int ms)
    {
        QTest::mousePress(Button(id), Qt::LeftButton);
        for (int t = 0; t < ms; t += 100) {
            now_ += 100;
            pad_->Tick();
        }
        QTest::mouseRelease(Button(id), Qt::LeftButton);
    }
    int ClientRows() { return std::stoi(Scalar("SELECT COUNT(*) FROM orvclient.qmlog WHERE MFun = 12")); }
    static std::vector<std::string> SaidTo(int camera)
    {
        std::vector<std::string> out;
        for (const onvifcam::Request &r : fakes_[camera - 1]->Requests()) {
            const std::string s = Said(r);
            if (!s.empty())
                out.push_back(s);
        }
        return out;
    }
    // Until deskhub has handled rows requests of the client in all.
    static bool ServerHandled(int rows)
    {
        return testsupport::WaitFor([&] { return ServerRows() >= rows; }, std::chrono::seconds(10));
    }

    static onvifcam::FakeOnvifCamera *fakes_[kOnvifCameras];
    PtzCtrlDlg *pad_ = nullptr;
    std::vector<PtzPageTarget> told_;
    qint64 now_ = 1000000;
};

onvifcam::FakeOnvifCamera *PtzPadE2E::fakes_[kOnvifCameras] = {};

} // namespace

TEST_F(PtzPadE2E, ButtonsAndImageCommandsReachTheCameraThroughDeskhub)
{
    ClickPane(1);
    ASSERT_EQ(1, pad_->Pad().CameraId());
    ASSERT_EQ(serverId_, pad_->Pad().ServerId());
    fakes_[0]->ClearLog();
    const int serverRows = ServerRows(), clientRows = ClientRows();

    // Each gesture with what the camera is to get, in order; iris and auto
    // scan have no ONVIF form: only deskhub gets them.
    struct Gesture {
        const char *what;
        int button;
        int holdMs;   // 0: a click
        int requests;   // datagrams to deskhub
        std::vector<std::string> said;
    } gestures[] = {
        {"Up held one second", 1059, 1000, 5, {"move 0,0.5", "move 0,0.5", "move 0,0.5", "move 0,0.5", "stop"}},
        {"Zoom+ held one second", 1070, 1000, 4, {"zoom 0.5", "zoom 0.5", "zoom 0.5", "stop"}},
        {"Focus+ released", 1072, 100, 2, {"focus", "focus stop"}},
        {"Left Down", 1065, 100, 2, {"move -0.5,-0.5", "stop"}},
        {"Right Up", 1061, 100, 2, {"move 0.5,0.5", "stop"}},
        {"Zoom-", 1069, 100, 2, {"zoom -0.5", "stop"}},
        {"Focus-", 1071, 100, 2, {"focus", "focus stop"}},
        {"Iris+", 1074, 0, 2, {"stop"}},
        {"Iris-", 1073, 0, 2, {"stop"}},
        {"Auto Focus", 1104, 0, 1, {"focus mode AUTO"}},
        {"auto scan on", PTZ_AUTO_SCAN_ID, 0, 1, {}},
        {"auto scan off", PTZ_AUTO_SCAN_ID, 0, 1, {"stop"}},
        {"rain brush on", PTZ_BRUSH_ID, 0, 1, {"tt:Wiper|On"}},
        {"rain brush off", PTZ_BRUSH_ID, 0, 1, {"tt:Wiper|Off"}},
        {"light on", PTZ_LIGHT_ID, 0, 1, {"tt:IRLamp|On"}},
        {"light off", PTZ_LIGHT_ID, 0, 1, {"tt:IRLamp|Off"}},
    };
    std::vector<std::string> want;
    int requests = 0;
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.what);
        if (g.holdMs)
            Hold(g.button, g.holdMs);
        else
            QTest::mouseClick(Button(g.button), Qt::LeftButton);
        requests += g.requests;
        want.insert(want.end(), g.said.begin(), g.said.end());
        ASSERT_TRUE(ServerHandled(serverRows + requests)) << hub_->Log();
        ASSERT_TRUE(testsupport::WaitFor([&] { return SaidTo(1).size() >= want.size(); }, std::chrono::seconds(10)))
            << fakes_[0]->Output();
    }

    // The image panel's commands, sent as the panel sends them.
    CImagePanelCommands panel;
    panel.SetCameraId(1);
    panel.SetServerId(serverId_);
    const bool known = frame_->GetServerDBIndex(serverId_) >= 0;
    ASSERT_TRUE(known);
    ASSERT_EQ(0, SendPtzCommand(frame_->Link(), panel.SliderReleased(IMAGE_BRIGHTNESS, 70, known)));
    int positions[IMAGE_SLIDERS];
    ASSERT_EQ(0, SendPtzCommand(frame_->Link(), panel.Reset(positions, known)));
    requests += 2;
    want.push_back("picture 69.3");   // 70 % of the range less one, as deskhub maps it
    want.push_back("picture 49.5");
    ASSERT_TRUE(ServerHandled(serverRows + requests));
    // A last move marks the end: nothing came between.
    Hold(1064, 100);
    want.push_back("move 0,-0.5");
    want.push_back("stop");
    ASSERT_TRUE(testsupport::WaitFor([&] { return SaidTo(1).size() >= want.size(); }, std::chrono::seconds(10)));
    EXPECT_EQ(want, SaidTo(1));
    EXPECT_EQ(serverRows + requests + 2, ServerRows());
    // One row per press or click: the repeats and the stops of holds write none.
    EXPECT_EQ(clientRows + int(sizeof gestures / sizeof gestures[0]) + 2 + 1, ClientRows());
}

TEST_F(PtzPadE2E, TogglesAutoScanOnAReconnectingPaneAndAHoldEndedByANewSelection)
{
    ClickPane(1);
    fakes_[0]->ClearLog();
    fakes_[3]->ClearLog();
    int rows = ServerRows();
    // Light on and off, then on again after a new selection.
    QTest::mouseClick(Button(PTZ_LIGHT_ID), Qt::LeftButton);
    QTest::mouseClick(Button(PTZ_LIGHT_ID), Qt::LeftButton);
    ClickPane(4);
    ClickPane(1);
    QTest::mouseClick(Button(PTZ_LIGHT_ID), Qt::LeftButton);
    rows += 3;
    ASSERT_TRUE(ServerHandled(rows));
    ASSERT_TRUE(testsupport::WaitFor([&] { return SaidTo(1).size() >= 3; }, std::chrono::seconds(10)));
    EXPECT_EQ((std::vector<std::string>{"tt:IRLamp|On", "tt:IRLamp|Off", "tt:IRLamp|On"}), SaidTo(1));

    // Auto scan while the pane reconnects sends nothing; the next click stops.
    const int clientRows = ClientRows();
    // The connection check's back-off for the channel, as after a failed open.
    frame_->Retries().AddRetryInfo(Channel(1), 1);
    QTest::mouseClick(Button(PTZ_AUTO_SCAN_ID), Qt::LeftButton);
    frame_->Retries().RemoveRetryInfo(Channel(1));
    EXPECT_EQ(clientRows, ClientRows()) << "nothing sent";
    QTest::mouseClick(Button(PTZ_AUTO_SCAN_ID), Qt::LeftButton);
    rows += 1;
    ASSERT_TRUE(ServerHandled(rows));
    ASSERT_TRUE(testsupport::WaitFor([&] { return SaidTo(1).size() >= 4; }, std::chrono::seconds(10)));
    EXPECT_EQ("stop", SaidTo(1).back());
    EXPECT_EQ(rows, ServerRows()) << "the click on the reconnecting pane reached no server";

    // A hold ended by a new selection stops its camera and never moves the next.
    fakes_[0]->ClearLog();
    QTest::mousePress(Button(1063), Qt::LeftButton);
    now_ += 300;
    pad_->Tick();
    ClickPane(4);
    for (int i = 0; i < 3; i++) {
        now_ += 300;
        pad_->Tick();
    }
    QTest::mouseRelease(Button(1063), Qt::LeftButton);
    // Camera 4 moves down only when asked: the mark that all came before it.
    Hold(1064, 100);
    rows += 3 + 2;
    ASSERT_TRUE(ServerHandled(rows));
    ASSERT_TRUE(testsupport::WaitFor([&] { return SaidTo(4).size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ((std::vector<std::string>{"move 0.5,0", "move 0.5,0", "stop"}), SaidTo(1));
    EXPECT_EQ((std::vector<std::string>{"move 0,-0.5", "stop"}), SaidTo(4));
    EXPECT_EQ(rows, ServerRows());
}

TEST_F(PtzPadE2E, CapabilityReachesThePagesOnlyWhileItsCameraIsSelected)
{
    const int rows = ServerRows();
    for (auto &f : fakes_)
        f->ClearLog();
    for (int i = 1; i <= 5; i++) {
        SCOPED_TRACE(kCameras[i - 1].name);
        ClickPane(i);
        PtzPageTarget t;
        ASSERT_TRUE(Told(i, &t));
        EXPECT_EQ(serverId_, t.serverId);
        EXPECT_EQ(0, t.quiet);
        EXPECT_EQ(kCameras[i - 1].ptz, t.ptz);
        EXPECT_EQ(kCameras[i - 1].own, t.ownModel);
    }
    // The pad asks deskhub for no list (nor anything else) at a selection.
    uitest::Pump(300);
    EXPECT_EQ(rows, ServerRows());
    for (auto &f : fakes_) {
        EXPECT_TRUE(f->Requests("GetPresets").empty());
        EXPECT_TRUE(f->Requests("GetPresetTours").empty());
    }

    // The dome falls silent: its click, and the next pane's, are handled at once.
    ClickPane(5);
    ASSERT_TRUE(Told(5, nullptr));
    told_.clear();
    fakes_[0]->ClearLog();
    ASSERT_TRUE(fakes_[0]->Freeze());
    const std::chrono::milliseconds silent = ClickPane(1);
    const std::chrono::milliseconds next = ClickPane(4);
    EXPECT_LT(silent.count(), 100);
    EXPECT_LT(next.count(), 100);
    EXPECT_EQ(4, pad_->Pad().CameraId());
    // The pages follow at once, with the flags cleared until the answer.
    ASSERT_FALSE(told_.empty());
    EXPECT_EQ(4, told_.back().cameraId);
    EXPECT_FALSE(told_.back().known || told_.back().ptz);
    PtzPageTarget t;
    ASSERT_TRUE(Told(4, &t));
    EXPECT_TRUE(t.ptz);
    ASSERT_TRUE(fakes_[0]->Thaw());
    // The dome's late answer comes and is dropped.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !fakes_[0]->Requests("GetDeviceInformation").empty(); },
                                     std::chrono::seconds(10)));
    uitest::Pump(200);
    // The last word is the third-party camera's own (no maker's model).
    EXPECT_EQ(4, told_.back().cameraId);
    EXPECT_TRUE(told_.back().ptz);
    EXPECT_FALSE(told_.back().ownModel) << "the silent camera's late answer reached the pages";
    for (const PtzPageTarget &each : told_)
        if (each.cameraId == 1)
            EXPECT_FALSE(each.known || each.ptz) << "the silent camera's late answer reached the pages";
}
