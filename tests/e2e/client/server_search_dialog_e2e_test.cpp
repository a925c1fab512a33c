// The LAN server search: a scripted peer's answers (one row per address,
// damaged ones dropped and counted), known servers ticked and fixed, the
// ticks of the search and of Rescan on a stepped clock; and against a real
// deskhub by unicast: a wrong password keeps its row open, the right one
// stores the server in its group, and the next search lists it as added.
#include <QComboBox>
#include <QLineEdit>

#include "ProtocolClient.h"
#include "SearchDialogTest.h"
#include "ServerGroups.h"
#include "SuiteHubTest.h"

using namespace clientui;

namespace {


class ServerSearchDialog : public SearchDialogTest<SuiteHubTest> {
protected:
    void SetUp() override
    {
        SuiteHubTest::SetUp();
        if (HasFatalFailure())
            return;
        db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername LIKE 'lan%'");
        testsupport::AddUser(*db_, "lanadmin", "lan pass'", 0);
        group_ = Group("Site", "");
        Camera(6);
    }
    // The search's probe goes to discoveryPort on loopback.
    void Open(int discoveryPort)
    {
        options_.link.settings.discoveryGroup = "127.0.0.1";
        options_.link.settings.discoveryPort = discoveryPort;
        if (options_.link.settings.lanSqlPort == clientcore::ClientLinkSettings().lanSqlPort)
            options_.link.settings.lanSqlPort = db_->port();
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        OpenDialog(frame);
    }

    int group_ = 0;
};

TEST_F(ServerSearchDialog, AScriptedPeersAnswersMakeOneRowPerAddressAndKnownServersStayTicked)
{
    // A server the client knows, in a group of its own.
    int known = Server("known", 33606, "Root");
    db_->Sql("UPDATE orvclient.qmnvr SET MNvrIP = '10.9.0.2' WHERE MNvrID = " + std::to_string(known));
    int knownGroup = Group("Known", "12;" + std::to_string(known));
    Open(testsupport::FreePort());

    testsupport::ProtocolClient peer;
    int client = options_.link.settings.udpPort;
    auto send = [&](const Datagram &d) { peer.Send("127.0.0.1", client, d); };
    send(EncodeServerInfo("one", "10.9.0.1", "33606"));
    send(EncodeServerInfo("one again", "10.9.0.1", "33606"));
    send(EncodeServerInfo("one, other port", "10.9.0.1", "33607"));
    send(EncodeServerInfo("known", "10.9.0.2", "33606"));
    const char *badPorts[] = {"0", "x", "70000", ""};
    for (const char *port : badPorts)
        send(EncodeServerInfo("bad port", "10.9.0.3", port));
    send(EncodeServerInfo("a name", "host.example", "33606"));
    Datagram unterminated = EncodeServerInfo("", "10.9.0.4", "33606");
    memset(unterminated.data() + 4, 'n', 256);
    send(unterminated);
    Datagram shortOne = EncodeServerInfo("short", "10.9.0.5", "33606");
    shortOne.resize(300);
    send(shortOne);
    ASSERT_TRUE(uitest::PumpUntil([&] { return frame_->BadProbeAnswers() == 7; }, 5000)) << frame_->BadProbeAnswers();
    uitest::Pump(200);
    // Ticked rows first: the known server at the top.
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"10.9.0.2", "10.9.0.1"}));

    int k = RowOf("10.9.0.2"), f = RowOf("10.9.0.1");
    EXPECT_EQ(dialog_->RowState(k), 1);
    EXPECT_TRUE(dialog_->List()->GetCheck(k));
    EXPECT_EQ(dialog_->List()->GetItemText(k, 0), "1");
    EXPECT_EQ(dialog_->RowUser(k)->currentText(), "Root");
    EXPECT_EQ(dialog_->RowPassword(k)->text(), "pw");
    EXPECT_FALSE(dialog_->RowPassword(k)->isEnabled());
    EXPECT_EQ(dialog_->RowGroup(k)->currentData().toInt(), knownGroup);
    EXPECT_FALSE(dialog_->RowGroup(k)->isEnabled());
    EXPECT_EQ(dialog_->RowUser(f)->currentText(), "admin");

    // The search ends at its eleventh tick of 500 ms, then says what it found.
    Step(SEARCH_FIRST_TICK_MS, 10);
    EXPECT_TRUE(dialog_->Searching());
    Step(SEARCH_FIRST_TICK_MS, 1);
    EXPECT_FALSE(dialog_->Searching());
    EXPECT_EQ(dialog_->StatusText(), "Total Server(s):2   Added Server(s):1");

    // Clicks, Clear All and Set Password never touch the known row.
    struct Action {
        const char *what;
        std::function<void()> run;
        bool knownTicked, foundTicked;
    } actions[] = {
        {"click the known row", [&] { ClickCheck(k); }, true, false},
        {"click the found row", [&] { ClickCheck(f); }, true, true},
        {"clear all", [&] { dialog_->OnClearAll(); }, true, false},
        {"select all", [&] { dialog_->OnSelectAll(); }, true, true},
    };
    for (const Action &a : actions) {
        a.run();
        EXPECT_EQ(dialog_->List()->GetCheck(k), a.knownTicked) << a.what;
        EXPECT_EQ(dialog_->List()->GetCheck(f), a.foundTicked) << a.what;
    }
    boxes_.Clear();
    dialog_->OnSetPassword();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"400002"}));
    uitest::Ctrl<QLineEdit>(dialog_.get(), IDC_SEARCH_PASSWORD)->setText("typed");
    dialog_->OnSetPassword();
    EXPECT_EQ(dialog_->RowPassword(f)->text(), "typed");
    EXPECT_EQ(dialog_->RowPassword(k)->text(), "pw");

    // OK with the found row unticked asks for one.
    dialog_->OnClearAll();
    boxes_.Clear();
    dialog_->OnOK();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"300013"}));

    // Rescan empties the list and takes eleven ticks of 750 ms.
    dialog_->OnStopOrRescan();
    EXPECT_EQ(dialog_->List()->GetItemCount(), 0);
    Step(SEARCH_RESCAN_TICK_MS, 10);
    EXPECT_TRUE(dialog_->Searching());
    Step(SEARCH_RESCAN_TICK_MS, 1);
    EXPECT_FALSE(dialog_->Searching());
    EXPECT_EQ(dialog_->StatusText(), "Total Server(s):0   Added Server(s):0");
    // OK on the empty list closes.
    dialog_->OnOK();
    WaitForLogins();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(ServerSearchDialog, ARealServerFoundByUnicastIsAddedOnlyWithTheRightPassword)
{
    // The server's database at whatever address its answer names (this
    // computer's), on the port the search gives the servers it adds.
    testsupport::ChildProcess relay;
    int relayPort = testsupport::FreePort();
    ASSERT_TRUE(relay.Start({"socat", "TCP-LISTEN:" + std::to_string(relayPort) + ",fork,reuseaddr",
                             "TCP:127.0.0.1:" + std::to_string(db_->port())}));
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::PortAccepts(relayPort); }, std::chrono::seconds(5)));
    options_.link.settings.lanSqlPort = relayPort;
    Open(hub_->discoveryPort());
    ASSERT_TRUE(uitest::PumpUntil([&] { return dialog_->List()->GetItemCount() == 1; }, 5000));
    EXPECT_EQ(dialog_->List()->GetItemText(0, 3).toStdString(), std::to_string(hub_->port()));
    dialog_->OnStopOrRescan(); // Stop: the search counts as finished
    ASSERT_FALSE(dialog_->Searching());
    std::string address = dialog_->List()->GetItemText(0, 2).toStdString();

    ClickCheck(0);
    dialog_->RowUser(0)->setEditText("lanadmin");
    dialog_->RowPassword(0)->setText("wrong");
    boxes_.Clear();
    dialog_->OnOK();
    WaitForLogins();
    EXPECT_EQ(boxes_.texts, (std::vector<QString>{"Name or Password Error!"}));
    EXPECT_EQ(dialog_->RowState(0), 0);
    EXPECT_TRUE(dialog_->RowPassword(0)->isEnabled());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvclient.qmnvr"), "0");

    dialog_->RowPassword(0)->setText("lan pass'");
    boxes_.Clear();
    dialog_->OnOK();
    WaitForLogins();
    EXPECT_TRUE(boxes_.shown.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts[0].toStdString());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    std::string id = Scalar("SELECT MNvrID FROM orvclient.qmnvr WHERE MNvrIP = " + testsupport::Quote(address));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Scalar("SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID = " + std::to_string(group_)), id);
    EXPECT_EQ(Scalar("SELECT MSqlPort FROM orvclient.qmnvr"), std::to_string(relayPort));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MNvrID = " + id) == "1"; },
        std::chrono::seconds(15)));

    // Searched again it is listed ticked, fixed and counted as added.
    OpenDialog(*frame_);
    ASSERT_TRUE(uitest::PumpUntil([&] { return dialog_->List()->GetItemCount() == 1; }, 5000));
    Step(SEARCH_FIRST_TICK_MS, 11);
    EXPECT_EQ(dialog_->RowState(0), 1);
    EXPECT_TRUE(dialog_->List()->GetCheck(0));
    EXPECT_FALSE(dialog_->RowUser(0)->isEnabled());
    EXPECT_EQ(dialog_->StatusText(), "Total Server(s):1   Added Server(s):1");
}

} // namespace
