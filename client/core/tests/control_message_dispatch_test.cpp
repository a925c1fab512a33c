// The frame's dispatch of control messages by type, against the private
// MariaDB: what each message announces with and without the window that
// waits for it, the burst of camera-change notices coalesced per server,
// counts and results cut to what the record holds, channels that are off,
// and the closed gate.
#include <future>

#include "CameraManagers.h"
#include "FrameTest.h"
#include "IpCameraManager.h"

using namespace clientcore;

namespace {

// The datagram with its 32-bit word at byte offset set to value.
Datagram WithWord(Datagram d, int offset, int value)
{
    // A datagram too short for the word is lengthened with zero bytes first, so the writes below
    // stay inside the vector whatever the offset.
    if ((int)d.size() < offset + 4)
        d.resize(offset + 4, 0);
    // The low byte goes first: 100000 is 0x000186A0 and is written as A0 86 01 00. The cast to
    // unsigned keeps the shift free of sign extension for a negative value.
    for (int i = 0; i < 4; i++)
        d[offset + i] = (uint8_t)((uint32_t)value >> (8 * i));
    return d;
}

class ControlMessageDispatch : public FrameTest {};

// One frame serves the whole table. Each row registers at most one window, sets the gate, sends
// its datagrams in order, waits for the device service to drain and compares the announcements as
// an exact, ordered list. A row with an empty list therefore proves that nothing was announced.
TEST_F(ControlMessageDispatch, EachTypeActsAsItsTableSays)
{
    int portA = testsupport::FreePort(), portB = testsupport::FreePort();
    // Both servers' databases are the test's: a sees its cameras 7 and 8,
    // b's viewer none of them, so a reload of either changes no channel.
    int a = Server("hub-a", portA), b = Server("hub-b", portB, "nobody");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    testsupport::AddUser(*db_, "admin", "pw", 0);
    testsupport::AddUser(*db_, "nobody", "pw", 2, "");
    Camera(7);
    Camera(8);
    // Camera 7 gets an enabled channel and camera 8 a disabled one, both on server a. The alarm
    // rows for 7 expect the id in `on`, while the same messages for 8 must leave no trace.
    int on = Channel(a, 7, 1), off = Channel(a, 8, 0);
    CMainFrame &frame = MakeFrame();
    // State messages are about servers of the link.
    ASSERT_EQ(1, frame.Link().AddServer(a, "127.0.0.1", portA));
    ASSERT_EQ(1, frame.Link().AddServer(b, "127.0.0.1", portB));
    ASSERT_EQ(1, frame.InitDBInfo(a));
    ASSERT_EQ(1, frame.InitDBInfo(b));
    // Reload notices come from work posted to the device service, so it has to be running before
    // the first row waits for it to become idle.
    frame.Devices().Start();

    // Four distinct pairs, so that an announcement such as playbackOpened(a,2,12,1) shows which
    // entry of the record it came from.
    PlaybackEntry pairs[4] = {{1, 11}, {2, 12}, {3, 13}, {4, 14}};
    PresetEntry presets[PRESETS_PER_DATAGRAM] = {};
    // The record is encoded with all four pairs, and the rows then overwrite only the count at
    // byte 4. Count 2 must stop after the second pair although four are present, and count 7 must
    // not read past the fourth.
    Datagram syncOpened = EncodeSyncPlaybackOpened(4, pairs);
    // Byte 8 of this datagram holds the count and byte 12 the total. The rows forge the count
    // alone, which is cut to 128, and then both words, which makes the whole list be refused.
    Datagram presetList = EncodePresetList(0, PRESETS_PER_DATAGRAM, PRESETS_ASKED, 0, presets);
    // A and B pair a datagram with the id of the server it is to come from; the send loop picks
    // the port by that id.
    auto A = [&](const Datagram &d) { return std::make_pair(d, a); };
    auto B = [&](const Datagram &d) { return std::make_pair(d, b); };
    std::string ch = std::to_string(on);
    std::string sa = std::to_string(a), sb = std::to_string(b);

    // Order counts in the announced list: with the alarm screen open, both of its calls stand
    // before both cameraAlarm entries, although the start message is handled before the stop.
    struct Case {
        const char *what;
        DialogSlot open;                             // Count: no window waits
        int gate;
        std::vector<std::pair<Datagram, int>> sent;  // datagram, its server
        std::vector<std::string> announced;
    } cases[] = {
        {"a burst of camera changes of two servers: one reload and one notice each", DialogSlot::Count, 1,
         {A(EncodeCodeOnly(SRV_IPC_CHANGED)), A(EncodeCodeOnly(SRV_IPC_CHANGED)), B(EncodeCodeOnly(SRV_IPC_CHANGED)),
          A(EncodeCodeOnly(SRV_IPC_CHANGED))},
         {"reloadNotice(" + sa + ")", "serverCamerasReloaded(" + sa + ")", "reloadNotice(" + sb + ")",
          "serverCamerasReloaded(" + sb + ")"}},
        {"a change after the reload ran: a reload again", DialogSlot::Count, 1, {A(EncodeCodeOnly(SRV_IPC_CHANGED))},
         {"reloadNotice(" + sa + ")", "serverCamerasReloaded(" + sa + ")"}},
        {"a synchronised playback of count 0 opens nothing", DialogSlot::PlaybackPage, 1,
         {A(WithWord(syncOpened, 4, 0))}, {}},
        {"count 2 opens two", DialogSlot::PlaybackPage, 1, {A(WithWord(syncOpened, 4, 2))},
         {"playbackOpened(" + sa + ",1,11,1)", "playbackOpened(" + sa + ",2,12,1)"}},
        {"count 7 opens the record's four", DialogSlot::PlaybackPage, 1, {A(WithWord(syncOpened, 4, 7))},
         {"playbackOpened(" + sa + ",1,11,1)", "playbackOpened(" + sa + ",2,12,1)",
          "playbackOpened(" + sa + ",3,13,1)", "playbackOpened(" + sa + ",4,14,1)"}},
        {"an opened playback without the Playback page", DialogSlot::Count, 1, {A(WithWord(syncOpened, 4, 2))}, {}},
        {"network results 0, -1 and 5 to the camera list: only the first two are shown", DialogSlot::CameraListDlg, 1,
         {A(EncodeResult(SRV_SET_IPC_NETWORK_DONE, 0)), A(EncodeResult(SRV_SET_IPC_NETWORK_DONE, -1)),
          A(EncodeResult(SRV_SET_IPC_NETWORK_DONE, 5))},
         {"ipcNetworkDone(" + sa + ",0)", "ipcNetworkDone(" + sa + ",-1)"}},
        {"a network result of another server, or with only a settings dialog open", DialogSlot::CameraListDlg, 1,
         {B(EncodeResult(SRV_SET_IPC_NETWORK_DONE, 0))}, {}},
        {"the network result does not reach the video settings", DialogSlot::CameraSettingDlg, 1,
         {A(EncodeResult(SRV_SET_IPC_NETWORK_DONE, 0))}, {}},
        {"a video settings answer reaches its own server's dialog only", DialogSlot::CameraSettingDlg, 1,
         {A(EncodeResult(SRV_SET_VIDEO_ENCODER_DONE, 0)), B(EncodeResult(SRV_SET_VIDEO_ENCODER_DONE, 0)),
          A(EncodeResult(SRV_SET_VIDEO_ENCODER_DONE, -1))},
         {"videoEncoderDone(" + sa + ")"}},
        {"a video settings answer does not reach the camera list", DialogSlot::CameraListDlg, 1,
         {A(EncodeResult(SRV_SET_VIDEO_ENCODER_DONE, 0))}, {}},
        {"a search's end from its own server only", DialogSlot::CameraSearchDlg, 1,
         {B(EncodeCodeOnly(SRV_DEVICE_SEARCH_FINISH)), A(EncodeCodeOnly(SRV_DEVICE_SEARCH_FINISH))},
         {"deviceSearchFinish(" + sa + ")"}},
        {"a probe answer with no dialog is dropped", DialogSlot::Count, 1,
         {A(EncodeServerInfo("hub", "127.0.0.1", "8001"))}, {}},
        {"a probe answer reaches the dialog", DialogSlot::CurDlg, 1, {A(EncodeServerInfo("hub", "127.0.0.1", "8001"))},
         {"probeAnswer(hub)"}},
        {"alarm start, stop and record state of an enabled channel", DialogSlot::Count, 1,
         {A(EncodeResult(SRV_IPC_ALARM_START, 7)), A(EncodeResult(SRV_IPC_ALARM_STOP, 7)), A(EncodeRecordState(1, 7))},
         {"cameraAlarm(" + ch + ",1)", "cameraAlarm(" + ch + ",0)", "recordState(" + ch + ",1)"}},
        {"with the alarm screen open it hears them first", DialogSlot::AlarmScreen, 1,
         {A(EncodeResult(SRV_IPC_ALARM_START, 7)), A(EncodeResult(SRV_IPC_ALARM_STOP, 7))},
         {"motionAlarm(" + ch + ")", "removePendingAlarm(" + ch + ")", "cameraAlarm(" + ch + ",1)",
          "cameraAlarm(" + ch + ",0)"}},
        {"a disabled channel gets neither alarm nor record state", DialogSlot::AlarmScreen, 1,
         {A(EncodeResult(SRV_IPC_ALARM_START, 8)), A(EncodeResult(SRV_IPC_ALARM_STOP, 8)), A(EncodeRecordState(1, 8))},
         {}},
        {"a camera without a channel, or the other server's camera 7", DialogSlot::Count, 1,
         {A(EncodeResult(SRV_IPC_ALARM_START, 9)), B(EncodeResult(SRV_IPC_ALARM_START, 7))}, {}},
        {"login answers for the add dialog", DialogSlot::SrvAddDlg, 1,
         {A(EncodeCodeOnly(SRV_LOGIN_SUCCESS)), A(EncodeCodeOnly(SRV_LOGIN_FAIL))},
         {"serverLoginResult(" + std::to_string(portA) + ",1)", "serverLoginResult(" + std::to_string(portA) + ",0)"}},
        {"a preset count of 100,000 is cut to one datagram's 128", DialogSlot::PresetDlg, 1,
         {A(WithWord(presetList, 8, 100000))}, {"presetList(128,255,0)"}},
        {"a preset total no series carries is refused", DialogSlot::PresetDlg, 1,
         {A(WithWord(WithWord(presetList, 8, 100000), 12, 100000))}, {}},
        {"the closed gate: nothing is done", DialogSlot::PlaybackPage, 0,
         {A(EncodeCodeOnly(SRV_IPC_CHANGED)), A(EncodeResult(SRV_IPC_ALARM_START, 7)), A(WithWord(syncOpened, 4, 2))},
         {}},
    };
    // One plain QObject stands in for whichever dialog a row names. It is registered for server a
    // in each row, which is why the rows that send from b expect no answer from it.
    QObject window;
    // The rows share the frame and depend on their order: the second one shows that a change is
    // reloaded again once the reload of the first has run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open != DialogSlot::Count)
            context_->dialogs.Register(c.open, &window, a);
        // The last row leaves the gate at 0, so the checks after the loop have to open it again.
        context_->bCtrlMsgEnabled = c.gate;
        // The device service waits until every message is in, so what it is
        // posted shows whether a notice was coalesced.
        std::promise<void> go;
        // A shared_future can be copied into the posted lambda, where a plain future could only be
        // moved. If an assertion leaves the loop early, destroying the promise also ends the wait,
        // so the device service is not left blocked.
        std::shared_future<void> started = go.get_future().share();
        frame.Devices().Post([started] { started.wait(); });
        for (const auto &sent : c.sent) {
            int port = sent.second == a ? portA : portB;
            ClientCtrlMsg *msg = Message(sent.first, sent.second, port);
            ASSERT_NE(nullptr, msg);
            // Reset before each message, so that the 1 expected below belongs to this message
            // alone. It is expected for dropped messages and with the gate closed too, so being
            // consumed does not depend on being acted on.
            frame.consumed = 0;
            EXPECT_EQ(0, frame.ProcessCtrlMessage(msg));
            EXPECT_EQ(1, frame.consumed.load());
        }
        // Released only after the last message is in. In the first row three changes of a and one
        // of b are then waiting together, and they must give one reload for each server.
        go.set_value();
        // The announcements are complete only when the posted work has run; reading them earlier
        // could miss a reload. A timeout ends the test here instead of comparing a partial list.
        ASSERT_TRUE(frame.Devices().WaitIdle(20000));
        EXPECT_EQ(c.announced, Events());
        // The window is taken out again so that the next row starts with none open; the rows
        // marked Count rely on this.
        if (c.open != DialogSlot::Count)
            context_->dialogs.Unregister(c.open, &window);
    }

    // Types without a row, and one past the table, are freed unread.
    context_->bCtrlMsgEnabled = 1;
    // A valid four-byte payload, so that the messages below are passed over for their type and not
    // for a missing body.
    uint8_t word[4] = {};
    for (int type : {1, 2, 8, 10, 20, MSG_CTRL_LAST + 1})
        EXPECT_EQ(0, frame.ProcessCtrlMessage(NewClientCtrlMsg(type, "127.0.0.1", portA, a, word, 4, 4)));
    // The client's own death notice of a connected server.
    frame.ProcessCtrlMessage(NewClientCtrlMsg(MSG_CTRL_SERVER_DEAD, "127.0.0.1", portA, a, nullptr, 0, 0));
    // The death notice is followed by posted work, so the announcement and the stored status are
    // read only once the service is idle.
    ASSERT_TRUE(frame.Devices().WaitIdle(20000));
    // Nothing has read the announcements since the last row, so this single entry also proves that
    // the six types above announced nothing.
    EXPECT_EQ(std::vector<std::string>{"serverState(" + sa + ",-1)"}, Events());
    // The state is written to the client's database as well as announced.
    EXPECT_EQ("-1", Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID=" + sa));
}

// The alarm screen's start: the consumer makes the channel's live camera when
// it is missing, and only while the alarm screen is open.
TEST_F(ControlMessageDispatch, AlarmStartMakesTheCameraForTheAlarmScreen)
{
    int port = testsupport::FreePort();
    int a = Server("hub-a", port);
    ASSERT_GT(a, 0);
    testsupport::AddUser(*db_, "admin", "pw", 0);
    Camera(7);
    int on = Channel(a, 7, 1);
    // The camera managers are started before the frame is made and stopped after it is closed, so
    // LiveCameraManager() can be used throughout the frame's life.
    ASSERT_EQ(0, StartCameraManagers());
    CMainFrame &frame = MakeFrame();
    ASSERT_EQ(1, frame.Link().AddServer(a, "127.0.0.1", port));
    ASSERT_EQ(1, frame.InitDBInfo(a));
    frame.Devices().Start();
    context_->bCtrlMsgEnabled = 1;
    QObject window;
    // The closed pass has to come first: once the camera is made it stays, and a later check for a
    // missing one would fail.
    for (bool open : {false, true}) {
        if (open)
            context_->dialogs.Register(DialogSlot::AlarmScreen, &window, a);
        EXPECT_EQ(0, frame.ProcessCtrlMessage(Message(EncodeResult(SRV_IPC_ALARM_START, 7), a, port)));
        // No WaitIdle stands between the message and this check, so the camera must exist by the
        // time ProcessCtrlMessage returns.
        EXPECT_EQ(open, LiveCameraManager()->GetIpCamera(on) != nullptr) << "alarm screen open: " << open;
    }
    // Made once: a second start finds it.
    camlink::CIpCamera *camera = LiveCameraManager()->GetIpCamera(on);
    EXPECT_EQ(0, frame.ProcessCtrlMessage(Message(EncodeResult(SRV_IPC_ALARM_START, 7), a, port)));
    // Comparing the pointers shows that the second start kept the same object and did not replace
    // it.
    EXPECT_EQ(camera, LiveCameraManager()->GetIpCamera(on));
    context_->dialogs.Unregister(DialogSlot::AlarmScreen, &window);
    // Posted work is drained before the frame is closed, and the managers go last.
    ASSERT_TRUE(frame.Devices().WaitIdle(20000));
    frame.Close();
    StopCameraManagers();
}

} // namespace
