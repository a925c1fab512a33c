// The PTZ pad's rules on a stepped clock: what presses, holds, releases,
// clicks, selections and the end of a hold send, and to which camera; the
// checks every sender's request passes; and the requests as they reach a
// server's decoder over the real link, with one operation-log row per press.
#include <string>
#include <vector>

#include "CQmLog.h"
#include "CServerMutualModule.h"
#include "CUdpSocket.h"
#include "ClientCtrlMsg.h"
#include "ClientDBTest.h"
#include "PtzPad.h"
#include "SrvCtrlMsg.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// One step of a script: P press, R release, C click, c click while the pane
// reconnects, T tick, S camera id, V server id, E end of the hold (pad hidden,
// modal box, focus gone), Z toggles reset, K speed.
struct Step {
    char op;
    // The button id for P, R, C and c, the camera id for S, the server id for V and the speed for
    // K; T, E and Z do not read it.
    int arg;
    // The clock in milliseconds, which P, R and T hand to the pad. The other steps pass no time
    // on, so a value there just shows where they fall in the story.
    int64_t at;
};

// The commands as "camera:action/value" with "L" for a log row, space apart.
std::string Play(PtzPad &pad, const std::vector<Step> &steps)
{
    std::string out;
    for (const Step &s : steps) {
        // Starts empty on each step, so Z and K, whose calls give back no commands, add nothing to
        // the text.
        std::vector<PtzCommand> got;
        switch (s.op) {
        case 'P': got = pad.Press(s.arg, s.at); break;
        case 'R': got = pad.Release(s.arg, s.at); break;
        case 'C': got = pad.Click(s.arg, false); break;
        case 'c': got = pad.Click(s.arg, true); break;
        case 'T': got = pad.Tick(s.at); break;
        case 'S': got = pad.SetCameraId(s.arg); break;
        case 'V': got = pad.SetServerId(s.arg); break;
        case 'E': got = pad.EndHold(); break;
        case 'Z': pad.ResetToggles(); break;
        case 'K': pad.SetSpeed(s.arg); break;
        }
        for (const PtzCommand &c : got) {
            if (!out.empty())
                out += ' ';
            // Server 1 is the usual one and stays unwritten: an Up press on camera 7 reads
            // "7:0/5L" there and "s2.7:0/5L" on server 2.
            if (c.serverId != 1)
                out += "s" + std::to_string(c.serverId) + ".";
            out += std::to_string(c.cameraId) + ":" + std::to_string(c.action) + "/" + std::to_string(c.value) +
                   (c.log ? "L" : "");
        }
    }
    return out;
}

// Ticks every step ms from first to last.
std::vector<Step> Ticks(int64_t first, int64_t last, int64_t step)
{
    std::vector<Step> out;
    // The last moment is included: Ticks(50, 950, 50) gives 19 ticks. The step must be above 0 or
    // the loop would not end.
    for (int64_t t = first; t <= last; t += step)
        out.push_back({'T', 0, t});
    return out;
}

// Takes its left side by value and extends that copy, so a press, a run of ticks and a release
// chain into one script inside the case table.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PtzPadRules, WhatEachGestureSendsAndToWhichCamera)
{
    // These are button ids, not action codes. The expected strings show the code each one sends:
    // 1059 gives 0, 1064 gives 1, 1070 gives 9, 1072 gives 11, 1074 gives 13 and 1104 gives 109.
    const int kUp = 1059, kDown = 1064, kZoomIn = 1070, kFocusPlus = 1072, kIrisPlus = 1073 + 1, kAutoFocus = 1104;
    // Repeats are counted from the last sending, not from the press. Up held for a second repeats
    // at 300, 600 and 900 ms, Zoom+ at 400 and 800. With a first tick at 2000 the next repeat is
    // due at 2300, so the tick at 2100 sends nothing; a fixed grid from the press would have sent
    // a burst to catch up.
    struct Case {
        const char *what;
        std::vector<Step> steps;   // after camera 7 of server 1 is selected at speed 5
        // Toggles keep their state apart from the sending. With the selection cleared, the first
        // light click sends nothing but still turns the state on, so the click after the camera is
        // back sends 81, the off code, and not 82. The auto scan click on a reconnecting pane
        // works the same way: the next click sends 103, the one after that 80.
        const char *sent;
    } cases[] = {
        {"Up held one second: the press, three repeats, one stop; one log row",
         std::vector<Step>{{'P', kUp, 0}} + Ticks(50, 950, 50) + std::vector<Step>{{'R', kUp, 1000}},
         "7:0/5L 7:0/5 7:0/5 7:0/5 7:103/5"},
        {"Zoom+ held one second repeats every 400 ms", std::vector<Step>{{'P', kZoomIn, 0}} + Ticks(100, 900, 100) +
                                                           std::vector<Step>{{'R', kZoomIn, 1000}},
         "7:9/5L 7:9/5 7:9/5 7:103/5"},
        {"Focus+ released stops focusing", {{'P', kFocusPlus, 0}, {'R', kFocusPlus, 100}}, "7:11/5L 7:110/5"},
        {"Iris+ clicked: 103 at the release, then 13 from the click",
         {{'P', kIrisPlus, 0}, {'T', 0, 500}, {'R', kIrisPlus, 600}, {'C', kIrisPlus, 600}}, "7:103/5 7:13/5L"},
        {"auto focus", {{'C', kAutoFocus, 0}}, "7:109/5L"},
        {"a held button's click sends nothing more", {{'P', kUp, 0}, {'R', kUp, 10}, {'C', kUp, 10}},
         "7:0/5L 7:103/5"},
        {"light twice, then again after the toggles are reset",
         {{'C', PTZ_LIGHT_ID, 0}, {'C', PTZ_LIGHT_ID, 0}, {'C', PTZ_LIGHT_ID, 0}, {'Z', 0, 0}, {'C', PTZ_LIGHT_ID, 0}},
         "7:82/5L 7:81/5L 7:82/5L 7:82/5L"},
        {"rain brush on and off", {{'C', PTZ_BRUSH_ID, 0}, {'C', PTZ_BRUSH_ID, 0}}, "7:84/5L 7:83/5L"},
        {"auto scan on a pane reconnecting sends nothing, the next click stops",
         {{'c', PTZ_AUTO_SCAN_ID, 0}, {'C', PTZ_AUTO_SCAN_ID, 0}, {'C', PTZ_AUTO_SCAN_ID, 0}}, "7:103/5L 7:80/5L"},
        {"the speed at the moment of sending",
         {{'P', kUp, 0}, {'K', 9, 100}, {'T', 0, 300}, {'K', 42, 400}, {'R', kUp, 500}}, "7:0/5L 7:0/9 7:103/10"},
        {"a tick late by seconds sends once, no burst",
         {{'P', kUp, 0}, {'T', 0, 2000}, {'T', 0, 2100}, {'T', 0, 2300}, {'R', kUp, 2400}},
         "7:0/5L 7:0/5 7:0/5 7:103/5"},
        {"a new camera ends the hold on its own camera and the old hold moves nothing more",
         {{'P', kUp, 0}, {'S', 8, 100}, {'T', 0, 300}, {'T', 0, 600}, {'R', kUp, 700}, {'P', kDown, 800}},
         "7:0/5L 7:103/5 8:1/5L"},
        {"another server with the same camera id ends the hold too",
         {{'P', kFocusPlus, 0}, {'V', 2, 100}, {'T', 0, 500}, {'P', kUp, 600}}, "7:11/5L 7:110/5 s2.7:0/5L"},
        {"the same camera again keeps the hold", {{'P', kUp, 0}, {'S', 7, 100}, {'T', 0, 300}, {'R', kUp, 400}},
         "7:0/5L 7:0/5 7:103/5"},
        {"hidden, modal box or focus gone: the hold ends with its stop, the late release sends nothing",
         {{'P', kZoomIn, 0}, {'E', 0, 100}, {'T', 0, 400}, {'R', kZoomIn, 900}, {'E', 0, 900}}, "7:9/5L 7:103/5"},
        {"a press while another is held (its release went elsewhere) stops the first",
         {{'P', kUp, 0}, {'P', kDown, 100}, {'R', kDown, 200}}, "7:0/5L 7:103/5 7:1/5L 7:103/5"},
        {"the release of another button leaves the hold", {{'P', kUp, 0}, {'R', kDown, 100}, {'T', 0, 300}},
         "7:0/5L 7:0/5"},
        {"selection cleared: nothing is sent, toggles flip all the same",
         {{'S', -1, 0}, {'V', -1, 0}, {'P', kUp, 0}, {'T', 0, 300}, {'C', PTZ_LIGHT_ID, 0}, {'S', 7, 0},
          {'V', 1, 0}, {'C', PTZ_LIGHT_ID, 0}},
         "7:81/5L"},
        {"auto scan without a camera id does not start", {{'S', 0, 0}, {'C', PTZ_AUTO_SCAN_ID, 0}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new pad for each case, so no toggle, hold or speed is carried from one script to the
        // next.
        PtzPad pad;
        // Selecting a camera and server on a pad with no hold must send nothing. No speed is set
        // here, so the 5 in the expected strings is the pad's own starting value.
        EXPECT_EQ("", Play(pad, {{'S', 7, 0}, {'V', 1, 0}}));
        EXPECT_EQ(c.sent, Play(pad, c.steps));
    }
}

TEST(PtzPadRules, ButtonTableAndTheChecksEverySenderPasses)
{
    // Eighteen buttons in a grid of three columns; each code used is in the table.
    const std::vector<PtzPadButton> &buttons = PtzPadButtons();
    // The grid check below leans on the order of the table, so the count is settled first and a
    // wrong one ends the test.
    ASSERT_EQ(18u, buttons.size());
    for (size_t i = 0; i < buttons.size(); i++) {
        const PtzPadButton &b = buttons[i];
        // Three buttons to a row, 50 apart: indexes 0, 1 and 2 give x = 35, 85 and 135, and index
        // 3 is back at 35.
        EXPECT_EQ(35 + 50 * int(i % 3), b.x) << b.id;
        EXPECT_NE(nullptr, FindPtzCode(b.action)) << b.id;
        // Hold buttons with codes up to PTZ_RIGHT_DOWN repeat every 300 ms, the other hold buttons
        // every 400. Buttons of another kind have no interval checked.
        if (b.kind == PtzButtonKind::Hold)
            EXPECT_EQ(b.action <= PTZ_RIGHT_DOWN ? 300 : 400, b.repeatMs) << b.id;
    }

    struct Case {
        const char *what;
        // Filled in the order server, camera, action, value, text and log flag. Speeds and image
        // values out of range are pulled to the nearest limit, so a speed of 0 becomes 1, 99
        // becomes 10 and a contrast of 150 becomes 100. Preset and patrol numbers are refused
        // instead, because a moved number would name a different preset.
        PtzCommand command;
        PtzCheck check;
        // The value after the check. It is compared for accepted commands alone, so the 0 in the
        // refused rows is just filler.
        int value;
    } cases[] = {
        {"speed clamped", {1, 3, PTZ_UP, 0, "", 1}, PtzCheck::Ok, 1},
        {"speed clamped high", {1, 3, PTZ_STOP, 99, "", 1}, PtzCheck::Ok, 10},
        {"image value clamped", {1, 3, PTZ_CONTRAST, 150, "", 1}, PtzCheck::Ok, 100},
        {"image reset", {1, 3, PTZ_IMAGE_DEFAULTS, 50, "", 1}, PtzCheck::Ok, 50},
        {"preset 255", {1, 3, PTZ_GOTO_PRESET, 255, "", 1}, PtzCheck::Ok, 255},
        {"preset 256 refused, not moved", {1, 3, PTZ_SET_PRESET, 256, "", 1}, PtzCheck::BadValue, 0},
        {"preset 0 refused", {1, 3, PTZ_DELETE_PRESET, 0, "", 1}, PtzCheck::BadValue, 0},
        {"patrol 8", {1, 3, PTZ_START_PATROL, 8, "", 1}, PtzCheck::Ok, 8},
        {"patrol 9 refused", {1, 3, PTZ_DELETE_PATROL, 9, "", 1}, PtzCheck::BadValue, 0},
        {"rename of 255 bytes", {1, 3, PTZ_RENAME_PRESET, 2, std::string(255, 'a'), 1}, PtzCheck::Ok, 2},
        {"rename of 256 bytes refused", {1, 3, PTZ_RENAME_PRESET, 2, std::string(256, 'a'), 1}, PtzCheck::BadText,
         0},
        {"rename without a name", {1, 3, PTZ_RENAME_PRESET, 2, "", 1}, PtzCheck::BadText, 0},
        {"text on a move", {1, 3, PTZ_UP, 5, "x", 1}, PtzCheck::BadText, 0},
        {"unknown word", {1, 3, 104, 5, "", 1}, PtzCheck::UnknownAction, 0},
        {"no camera", {1, -1, PTZ_UP, 5, "", 1}, PtzCheck::NoCamera, 0},
        {"no server", {0, 3, PTZ_UP, 5, "", 1}, PtzCheck::NoCamera, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int value = 0;
        EXPECT_EQ(c.check, CheckPtzCommand(c.command, &value));
        if (c.check == PtzCheck::Ok)
            EXPECT_EQ(c.value, value);
    }

    CImagePanelCommands panel;
    panel.SetCameraId(4);
    panel.SetServerId(2);
    EXPECT_EQ(PTZ_SATURATION, panel.SliderReleased(IMAGE_SATURATION, 70, true).action);
    EXPECT_EQ(70, panel.SliderReleased(IMAGE_SATURATION, 70, true).value);
    // An action of -1 marks a command that is not to be sent.
    EXPECT_EQ(-1, panel.SliderReleased(IMAGE_BRIGHTNESS, 70, false).action) << "no database object: nothing";
    // Four different positions, none of them 50, so the 50s found afterwards can only have been
    // written by Reset.
    int positions[IMAGE_SLIDERS] = {1, 2, 3, 4};
    EXPECT_EQ(-1, panel.Reset(positions, false).action);
    EXPECT_EQ(std::vector<int>(4, 50), std::vector<int>(positions, positions + IMAGE_SLIDERS))
        << "the sliders go to 50 even when nothing is sent";
    // The same reset with the database object present gives one command for all four sliders,
    // aimed at the camera and server selected above.
    const PtzCommand reset = panel.Reset(positions, true);
    EXPECT_EQ(PTZ_IMAGE_DEFAULTS, reset.action);
    EXPECT_EQ(50, reset.value);
    EXPECT_EQ(4, reset.cameraId);
    EXPECT_EQ(2, reset.serverId);
}

class PtzOverLink : public ClientDBTest {};

TEST_F(PtzOverLink, AHoldReachesTheServerAsOneLoggedPressRepeatsAndItsStop)
{
    // The log is counted at the end, so rows left by another test must go first.
    Empty({"orvclient.qmnvr", "orvclient.qmlog"});
    CUdpSocket server;
    const int port = testsupport::FreePort();
    ASSERT_EQ(0, server.Bind(port));
    NvrRow row = {};
    snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
    snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
    row.MNvrPort = port;
    row.MStatus = 1;
    // The key of the new row serves as the server id from here on, in the link's table, in the pad
    // and in the commands.
    const int id = local_.DBAddNvrInfo(&row);
    CClientCtrlMsgQueue queue;
    CServerMutualModule::Options options;
    options.settings.udpPort = testsupport::FreePort();
    options.timerThread = false;
    CServerMutualModule link(local_, queue, options);
    CQmLog log(local_);
    link.SetOperationLog(&log, nullptr);
    ASSERT_EQ(1, link.AddServer(id, "127.0.0.1", port));
    ASSERT_EQ(0, link.Init());

    PtzPad pad;
    pad.SetCameraId(12);
    pad.SetServerId(id);
    // Button 1061 sends action 5. The press, the ticks at 300, 600 and 900 and the release at 1000
    // make five commands, sent below in that order.
    std::vector<PtzCommand> sent = pad.Press(1061, 0);
    for (int64_t t = 300; t <= 900; t += 300)
        for (const PtzCommand &c : pad.Tick(t))
            sent.push_back(c);
    for (const PtzCommand &c : pad.Release(1061, 1000))
        sent.push_back(c);
    for (const PtzCommand &c : sent)
        ASSERT_EQ(0, SendPtzCommand(link, c));
    // Differs from a good command in its server id alone, so the -1 can be put down to the lookup
    // in the link's table.
    PtzCommand other;
    other.serverId = id + 100;
    other.cameraId = 12;
    other.action = PTZ_UP;
    EXPECT_EQ(-1, SendPtzCommand(link, other)) << "a server not in the link's table";

    std::vector<int> actions;
    uint8_t buf[2048];
    // The bound on the tries keeps a lost datagram from hanging the test; a receive that brings
    // nothing uses up a try too.
    for (int tries = 0; tries < 40 && actions.size() < sent.size(); tries++) {
        const int n = server.RecvFrom(buf, sizeof buf, nullptr, nullptr);
        // Other datagrams from the link may reach this socket, so whatever is not a camera control
        // request is passed over.
        if (n <= 0 || DatagramCode(buf, n) != CLT_IPC_CONTROL)
            continue;
        SrvCtrlMsg *msg = nullptr;
        ASSERT_EQ(DECODE_OK, DecodeCtrlRequest(buf, n, 1, &msg));
        EXPECT_EQ(12, msg->nIPCID);
        // The payload belongs to the decoded message, so p must not be used once FreeSrvCtrlMsg
        // has run.
        const IpcControlPayload *p = (const IpcControlPayload *)msg->pData;
        actions.push_back(p->nAction);
        EXPECT_EQ(PTZ_SPEED_DEFAULT, p->nValue);
        FreeSrvCtrlMsg(msg);
    }
    // Four moves and then the stop, in sending order; the order matters, since a stop overtaken by
    // a repeat would leave the camera moving.
    EXPECT_EQ((std::vector<int>{5, 5, 5, 5, 103}), actions);
    EXPECT_EQ("1", Scalar("SELECT COUNT(*) FROM orvclient.qmlog")) << "a log row for the press only";
    link.UnInit();
}

} // namespace
