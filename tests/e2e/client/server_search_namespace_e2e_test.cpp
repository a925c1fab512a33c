// The LAN server search over the real discovery group, as root: deskhub and
// its database (on the veth address, with a password of its own) in one
// network namespace, this test process with its frame, dialog and client
// database in the other, joined by a veth pair. The probe goes to the group;
// the server is listed by its answer, added only once its login and its
// database answer, and listed as added when searched again. One pair of
// namespaces and one deskhub for the suite.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>

#include "ClientSettings.h"
#include "DeskhubProcess.h"
#include "FrameTest.h"
#include "NetNamespace.h"
#include "SearchDialogTest.h"

using namespace clientui;

namespace {

const char kServerName[] = "Hall 7 \xe6\x9d\xb1";   // "Hall 7 東": the answer's name as UTF-8
const char kDbPassword[] = "lan-db secret";

class LanSearchNamespaces : public SearchDialogTest<FrameTest> {
protected:
    // What the suite shares: the namespaces, deskhub and its database.
    struct Site {
        VethPair net{"10.83.0"};
        int home = -1;   // the namespace this process came from
        std::unique_ptr<testsupport::TestDatabase> db;
        std::unique_ptr<e2e::DeskhubProcess> hub;
        std::string failure;
    };

    static void SetUpTestSuite()
    {
        if (!testsupport::IsRoot())
            return;
        site_ = new Site;
        site_->failure = Build(*site_);
    }
    // Empty when everything came up, else what did not.
    static std::string Build(Site &s)
    {
        if (!s.net.ok())
            return "could not make the veth pair";
        // This thread moves to side B: the frame's threads, sockets and the
        // client database started from here all live there.
        s.home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (s.home < 0 || !s.net.b.Enter())
            return "could not enter the client's namespace";
        s.db = std::make_unique<testsupport::TestDatabase>(s.net.a.Exec(), kDbPassword, s.net.AddressA());
        if (!s.db->Start())
            return "the server's database did not start";
        testsupport::AddUser(*s.db, "lanadmin", "lan pass'", 0);
        s.db->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
                  std::to_string(testsupport::FreePort()) + "'), ('MServerName', " + testsupport::Quote(kServerName) +
                  ")");
        s.db->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCIP, MEnable, MStreamType) VALUES "
                  "(6, 'cam6', '127.0.0.1', 1, 0)");
        s.hub = std::make_unique<e2e::DeskhubProcess>(*s.db);
        if (!s.hub->Start({{"DESKHUB_DB_HOST", s.net.AddressA()},
                           {"DESKHUB_DISCOVERY_JOIN_GROUP", "1"},
                           {"DESKHUB_ALLOW_LOOPBACK", "0"}},
                          s.net.a.Exec()))
            return "deskhub did not start:\n" + s.hub->Log();
        return "";
    }
    static void TearDownTestSuite()
    {
        if (!site_)
            return;
        site_->hub.reset();
        site_->db.reset();
        if (site_->home >= 0) {
            setns(site_->home, CLONE_NEWNET);
            close(site_->home);
        }
        delete site_;
        site_ = nullptr;
    }

    void SetUp() override
    {
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "needs root for network namespaces; the unicast search on loopback covers the dialog";
        ASSERT_TRUE(site_->failure.empty()) << site_->failure;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        group_ = Group("Site", "");
    }

    // The client's settings as the program reads them: the group's default
    // address, deskhub's discovery port, the database and RTSP ports and the
    // database password given to servers the search adds.
    void Settings(int sqlPort, const std::string &dbPassword)
    {
        unsetenv("DESKVIEW_DISCOVERY_GROUP");
        setenv("DESKVIEW_DISCOVERY_PORT", std::to_string(site_->hub->discoveryPort()).c_str(), 1);
        setenv("DESKVIEW_LAN_SQL_PORT", std::to_string(sqlPort).c_str(), 1);
        setenv("DESKVIEW_LAN_RTSP_PORT", std::to_string(site_->hub->rtspPort()).c_str(), 1);
        setenv("DESKVIEW_SERVER_DB_PASSWORD", dbPassword.c_str(), 1);
        int udpPort = options_.link.settings.udpPort;
        options_.link.settings = clientcore::ReadClientLinkSettings();
        options_.link.settings.udpPort = udpPort;
        options_.db.serverPassword = clientcore::ReadClientDBSettings().serverPassword;
    }
    // A new frame and a dialog that found the server, its search stopped.
    ::testing::AssertionResult Search()
    {
        dialog_.reset();
        if (frame_)
            frame_->Close();
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        OpenDialog(frame);
        if (!uitest::PumpUntil([&] { return dialog_->List()->GetItemCount() == 1; }, 5000))
            return ::testing::AssertionFailure() << "no answer to the probe; server log:\n" << site_->hub->Log();
        Step(SEARCH_FIRST_TICK_MS, 11);
        if (dialog_->Searching())
            return ::testing::AssertionFailure() << "the search did not end";
        return ::testing::AssertionSuccess();
    }
    void Login(const std::string &password)
    {
        if (!dialog_->List()->GetCheck(0))
            ClickCheck(0);
        dialog_->RowUser(0)->setEditText("lanadmin");
        dialog_->RowPassword(0)->setText(QString::fromStdString(password));
        boxes_.Clear();
        dialog_->OnOK();
        WaitForLogins();
    }
    std::string ServerAddress() const { return site_->net.AddressA(); }

    static Site *site_;
    int group_ = 0;
};

LanSearchNamespaces::Site *LanSearchNamespaces::site_ = nullptr;

TEST_F(LanSearchNamespaces, TheGroupFindsTheServerAndOnlyTheRightPasswordAddsIt)
{
    Settings(site_->db->port(), kDbPassword);
    ASSERT_TRUE(Search());
    EXPECT_EQ(dialog_->List()->GetItemText(0, 1).toStdString(), kServerName);
    EXPECT_EQ(dialog_->List()->GetItemText(0, 2).toStdString(), ServerAddress());
    EXPECT_EQ(dialog_->List()->GetItemText(0, 3).toStdString(), std::to_string(site_->hub->port()));
    EXPECT_EQ(dialog_->StatusText(), "Total Server(s):1   Added Server(s):0");

    Login("wrong");
    EXPECT_EQ(boxes_.texts, (std::vector<QString>{"Name or Password Error!"}));
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
    EXPECT_EQ(dialog_->RowState(0), 0);
    EXPECT_TRUE(dialog_->RowUser(0)->isEnabled());
    EXPECT_TRUE(dialog_->RowPassword(0)->isEnabled());
    EXPECT_TRUE(dialog_->RowGroup(0)->isEnabled());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvclient.qmnvr"), "0");

    Login("lan pass'");
    EXPECT_TRUE(boxes_.shown.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts[0].toStdString());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    std::string id = Scalar("SELECT MNvrID FROM orvclient.qmnvr WHERE MNvrIP = " + testsupport::Quote(ServerAddress()));
    ASSERT_FALSE(id.empty());
    std::string stored;
    db_->Sql("SELECT MNvrName, MNvrPort, MSqlPort, MRtspPort, MNvrUser, MStatus FROM orvclient.qmnvr", &stored);
    EXPECT_EQ(stored, std::string(kServerName) + "\t" + std::to_string(site_->hub->port()) + "\t" +
                          std::to_string(site_->db->port()) + "\t" + std::to_string(site_->hub->rtspPort()) +
                          "\tlanadmin\t1\n");
    EXPECT_EQ(Scalar("SELECT MNvrIdList FROM orvclient.qmgroup WHERE MNvrGroupID = " + std::to_string(group_)), id);
    // The frame reads the server's cameras from its database across the pair.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MNvrID = " + id) == "1"; },
        std::chrono::seconds(15)));

    // Searched again: ticked, its account and group fixed, counted as added.
    ASSERT_TRUE(Search());
    EXPECT_EQ(dialog_->RowState(0), 1);
    EXPECT_TRUE(dialog_->List()->GetCheck(0));
    ClickCheck(0);
    EXPECT_TRUE(dialog_->List()->GetCheck(0)) << "a click leaves a known server ticked";
    EXPECT_FALSE(dialog_->RowUser(0)->isEnabled());
    EXPECT_FALSE(dialog_->RowPassword(0)->isEnabled());
    EXPECT_FALSE(dialog_->RowGroup(0)->isEnabled());
    EXPECT_EQ(dialog_->RowGroup(0)->currentData().toInt(), group_);
    EXPECT_EQ(dialog_->RowUser(0)->currentText(), "lanadmin");
    EXPECT_EQ(dialog_->StatusText(), "Total Server(s):1   Added Server(s):1");
}

TEST_F(LanSearchNamespaces, AServerWhoseDatabaseDoesNotAnswerIsNotAdded)
{
    // The login is accepted; the database at the answered address is not
    // reached with the client's settings.
    struct Case {
        const char *what;
        int sqlPort;
        std::string password;
    } cases[] = {
        {"the installed password", site_->db->port(), testsupport::TestDatabase::kInstalledPassword},
        {"no database at the port", testsupport::FreePort(), kDbPassword},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Settings(c.sqlPort, c.password);
        ASSERT_TRUE(Search());
        Login("lan pass'");
        EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"680003"}));
        EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
        EXPECT_EQ(dialog_->RowState(0), 0);
        EXPECT_TRUE(dialog_->RowPassword(0)->isEnabled());
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvclient.qmnvr"), "0");
        EXPECT_EQ(Scalar("SELECT MNvrIdList FROM orvclient.qmgroup"), "");
    }
}

} // namespace
