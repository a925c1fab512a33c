// A server's basic and network settings pages over a frame logged in to a
// real deskhub on the suite's MariaDB: the fields show what is stored, the
// drive list comes from deskhub's own scan of its mapped drives, a save lands
// in the tables and reaches deskhub (its port change, its dynamic DNS
// restart, a test mail through an SMTP peer with AUTH, a recording into the
// drive ticked), and a save the database refuses changes nothing and tells
// deskhub nothing.
#include <signal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "CMainFrame.h"
#include "CNvrBasicConfig.h"
#include "CReportCtrl.h"
#include "CmsUsers.h"
#include "CScheduleCfg.h"
#include "CSrvNetWorkCfg.h"
#include "PeripheryE2E.h"
#include "SrvCfgHost.h"
#include "SuiteHubTest.h"
#include "TestCamera.h"
#include "TmpfsMount.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

struct RecordingHost : SrvCfgHost {
    void EnableApply(bool enable) override { applies += enable ? 1 : 0; }
    void ClearSaveOk() override { cleared++; }
    void RequestLiveRefresh() override {}
    int applies = 0;
    int cleared = 0;
};

class ServerSettingsPages : public SuiteHubTest {
protected:
    static void SetUpTestSuite()
    {
        drives_ = new testsupport::TempDir("drives");
        e2e::MakeFolders(*drives_ / "c");
        // D: a tmpfs of known size as root, else a folder.
        d_ = new testsupport::StorageUnit(testsupport::IsRoot(), kDriveDMb, "drive-d");
        camera_ = new testcam::TestCamera;
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        // The camera a schedule records once one covers it.
        db.Truncate({"qmipc", "qmschedule", "qmtimeslice", "qmipcschedule", "qmevent", "qmaction", "qmrecordfile"});
        if (camera_->Start())
            AddRtspCamera(db, camera_->Url("motion"));
        hub_ = new e2e::DeskhubProcess;
        e2e::FreshServerPort(db);
        testsupport::AddUser(db, "setadmin", "pw", 0);
        started_ = d_->ok() && hub_->Start({{"DESKHUB_DRIVE_C", *drives_ / "c"},
                                            {"DESKHUB_DRIVE_D", d_->path()},
                                            {"DESKHUB_INADYN", PEERS_DIR "/ddns/recording_inadyn.sh"},
                                            {"RECORDING_INADYN_LOG", *drives_ / "inadyn.log"},
                                            {"ORV_DEBUG", "1"}});
    }
    static void TearDownTestSuite()
    {
        SuiteHubTest::TearDownTestSuite();
        delete camera_;
        camera_ = nullptr;
        delete d_;
        d_ = nullptr;
        delete drives_;
        drives_ = nullptr;
    }
    void TearDown() override
    {
        if (hub_)
            kill(hub_->pid(), SIGCONT);
        db_->Sql("DROP TRIGGER IF EXISTS orvserver.refuse_param");
        basic_.reset();
        network_.reset();
        FrameTest::TearDown();
    }
    // The frame on line with the suite's server; the Playback page that the
    // drive list answers need is a stand-in.
    clientcore::CMainFrame &Open()
    {
        server_id_ = Server("settings-site", hub_->port(), "setadmin");
        Group("Site", std::to_string(server_id_));
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        EXPECT_TRUE(uitest::PumpUntil([&] { return Scalar(StatusSql()) == "1"; }, 20000));
        context_->dialogs.Register(clientcore::DialogSlot::PlaybackPage, &playback_);
        return frame;
    }
    std::string StatusSql() { return "SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(server_id_); }
    std::string Param(const std::string &name)
    {
        return Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = '" + name + "'");
    }
    void SetParams(const std::string &values)
    {
        ASSERT_EQ(0, db_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES " + values));
    }
    // What a save may change, without the keys deskhub writes itself.
    std::string Stored()
    {
        return Scalar("SELECT GROUP_CONCAT(MName, '=', IFNULL(MValue, 'NULL') ORDER BY MName SEPARATOR '|') FROM "
                      "orvserver.qmparam WHERE MName NOT IN ('MTotalDir', 'MSmtpTest')") +
               Scalar("SELECT CONCAT_WS('|', MSenderAddr, MSenderPwd, MSMTPServer, MSMTPPort, MMailTheme, "
                      "MMailBodyInfo, MRecieverAddr, MEncryType, MAttachmentType) FROM orvserver.qmsmtp") +
               Scalar("SELECT CONCAT_WS('|', MNvrName, MNvrPort) FROM orvclient.qmnvr WHERE MNvrID = " +
                      std::to_string(server_id_));
    }
    void RefuseParamWrites()
    {
        ASSERT_EQ(0, db_->Sql("CREATE TRIGGER orvserver.refuse_param BEFORE INSERT ON orvserver.qmparam FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    }
    template <class T>
    T *Ctrl(QWidget *page, unsigned id)
    {
        T *c = FindCtrl<T>(page, id);
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    std::vector<std::string> InadynLines()
    {
        std::vector<std::string> out;
        std::string text = testsupport::ReadFile(*drives_ / "inadyn.log");
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }

    // Above the 500 MB the page keeps free at least.
    static const int kDriveDMb = 1024;
    static testsupport::TempDir *drives_;
    static testsupport::StorageUnit *d_;
    static testcam::TestCamera *camera_;
    int server_id_ = 0;
    QObject playback_;
    RecordingHost host_;
    uitest::Boxes boxes_;
    std::unique_ptr<CNvrBasicConfig> basic_;
    std::unique_ptr<CSrvNetWorkCfg> network_;
};
testsupport::TempDir *ServerSettingsPages::drives_ = nullptr;
testsupport::StorageUnit *ServerSettingsPages::d_ = nullptr;
testcam::TestCamera *ServerSettingsPages::camera_ = nullptr;

// What the pages tell deskhub after a save.
const std::set<int> kNotices = {CLT_SAVE_DIR_CHANGED, CLT_SET_SERVER_PORT, CLT_DDNS_CHANGED};

TEST_F(ServerSettingsPages, BasicPageShowsCorrectsAndSavesWholeOrNotAtAll)
{
    SetParams("('MServerName', 'Hub ''one'''), ('MDirFreeSpace', '200'), ('MKeepRecordDays', '365'), "
              "('MRecordLength', ''), ('MEnableTimedDeletion', '1'), ('MEventLogSaveDay', '3'), "
              "('MSaveDir', 'c:'), ('MTotalDir', '')");
    clientcore::CMainFrame &frame = Open();
    basic_ = std::make_unique<CNvrBasicConfig>(frame, server_id_, nullptr);
    basic_->SetHost(&host_);
    ASSERT_TRUE(basic_->Loaded());
    EXPECT_EQ("Hub 'one'", Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_NAME)->text().toStdString());
    EXPECT_EQ(QString::number(hub_->port()), Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_PORT)->text());
    EXPECT_EQ("500", Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_FREE_SPACE)->text().toStdString());
    EXPECT_EQ("120", Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_KEEP_DAYS)->text().toStdString());
    EXPECT_EQ("30", Ctrl<QComboBox>(basic_.get(), IDC_BASIC_RECORD_LENGTH)->currentText().toStdString());
    EXPECT_EQ(3, Ctrl<QComboBox>(basic_.get(), IDC_BASIC_EVENT_LOG)->currentIndex());
    EXPECT_TRUE(Ctrl<QCheckBox>(basic_.get(), IDC_BASIC_KEEP_RECORD)->isChecked());
    EXPECT_FALSE(Ctrl<QCheckBox>(basic_.get(), IDC_BASIC_AUTOLOGIN)->isEnabled());
    // The corrections are written at opening.
    EXPECT_EQ("500", Param("MDirFreeSpace"));
    EXPECT_EQ("120", Param("MKeepRecordDays"));

    // The page asked deskhub for its drives: C: and D: as it mapped them,
    // C: ticked by the stored "c:".
    QTreeWidget *drives = Ctrl<QTreeWidget>(basic_.get(), IDC_BASIC_DRIVES);
    ASSERT_TRUE(uitest::PumpUntil([&] { return drives->topLevelItemCount() == 2; }, 10000)) << Param("MTotalDir");
    EXPECT_EQ("C:", drives->topLevelItem(0)->text(1).toStdString());
    EXPECT_EQ("D:", drives->topLevelItem(1)->text(1).toStdString());
    EXPECT_EQ(Qt::Checked, drives->topLevelItem(0)->checkState(0));
    EXPECT_EQ(Qt::Unchecked, drives->topLevelItem(1)->checkState(0));

    // Checks refuse before anything is written.
    QLineEdit *name = Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_NAME);
    QLineEdit *port = Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_PORT);
    // Filling the page is no change; typing is.
    EXPECT_EQ(0, host_.applies);
    QTest::keyClicks(name, "x");
    EXPECT_GT(host_.applies, 0);
    std::string before = Stored();
    struct {
        const char *name, *port, *box;
    } refused[] = {
        {"", "23606", "600130"}, {"Hub", "43606", "600130"}, {"", "34000", "600127"}, {"Hub", "0", "200002"},
    };
    for (const auto &r : refused) {
        name->setText(r.name);
        port->setText(r.port);
        boxes_.Clear();
        int cleared = host_.cleared;
        EXPECT_EQ(0, basic_->Save()) << r.box;
        EXPECT_EQ(std::vector<std::string>{r.box}, boxes_.shown);
        EXPECT_EQ(cleared + 1, host_.cleared);
    }
    EXPECT_EQ(before, Stored());

    // A write the database refuses leaves every setting and the local row.
    port->setText(QString::number(hub_->port()));
    name->setText("Renamed hub");
    drives->topLevelItem(1)->setCheckState(0, Qt::Checked);
    RefuseParamWrites();
    boxes_.Clear();
    size_t output = HubOutputEnd();
    EXPECT_EQ(0, basic_->Save());
    EXPECT_EQ(1u, boxes_.shown.size());
    EXPECT_EQ(before, Stored());
    db_->Sql("DROP TRIGGER orvserver.refuse_param");
    uitest::Pump(300);
    EXPECT_EQ(std::vector<int>{}, HubCommands(output, kNotices)) << "nothing told after a failed save";

    // Saved: C: and D:, the name here and in the client's row; deskhub
    // hears of the drives (92), not of the port it keeps.
    boxes_.Clear();
    output = HubOutputEnd();
    EXPECT_EQ(1, basic_->Save());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_TRUE(testsupport::WaitFor([&] { return !HubCommands(output, kNotices).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(std::vector<int>{CLT_SAVE_DIR_CHANGED}, HubCommands(output, kNotices));
    EXPECT_EQ("C:;D:", Param("MSaveDir"));
    EXPECT_EQ("Renamed hub", Param("MServerName"));
    EXPECT_EQ("Renamed hub", Scalar("SELECT MNvrName FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(server_id_)));
    EXPECT_EQ(std::to_string(hub_->port()), Param("MServerPort"));

    // No drive ticked: the rest is saved, MSaveDir kept, and 900160 said.
    for (int i = 0; i < drives->topLevelItemCount(); ++i)
        drives->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    Ctrl<QComboBox>(basic_.get(), IDC_BASIC_ALARM_LOG)->setCurrentIndex(4);
    boxes_.Clear();
    EXPECT_EQ(1, basic_->Save());
    EXPECT_EQ(std::vector<std::string>{"900160"}, boxes_.shown);
    EXPECT_EQ("C:;D:", Param("MSaveDir"));
    EXPECT_EQ("4", Param("MAlarmLogSaveDay"));
}

TEST_F(ServerSettingsPages, NetworkPageSavesMailAndDdnsRestartsItAndSendsATestMail)
{
    e2e::SmtpPeer peer;
    ASSERT_TRUE(peer.Start(e2e::SmtpPeer::Plain, nullptr)) << peer.Log();
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmsmtp SET MSMTPServer = '127.0.0.1', MSMTPPort = " +
                          std::to_string(peer.port()) + ", MSenderAddr = '" + peer.user + "', MSenderPwd = '" +
                          peer.password + "', MRecieverAddr = 'ops@example.org', MEncryType = 0, "
                          "MAttachmentType = 10, MMailTheme = 'old', MMailBodyInfo = REPEAT('b', 200) WHERE MSMTPID = 1"));
    SetParams("('MDDNSOn', '0'), ('MDDNSServer', ''), ('MDDNSPwd', 'dd-secret'), ('MHostName', '')");
    clientcore::CMainFrame &frame = Open();
    network_ = std::make_unique<CSrvNetWorkCfg>(frame, server_id_, nullptr);
    network_->SetHost(&host_);
    CSrvNetWorkCfg *page = network_.get();
    EXPECT_EQ(QString::number(peer.port()), Ctrl<QLineEdit>(page, IDC_NET_SMTP_PORT)->text());
    EXPECT_TRUE(Ctrl<QCheckBox>(page, IDC_NET_PICTURE)->isChecked());
    EXPECT_FALSE(Ctrl<QCheckBox>(page, IDC_NET_VIDEO)->isChecked());
    // Secrets never go back into their fields.
    EXPECT_EQ("", Ctrl<QLineEdit>(page, IDC_NET_SENDER_PWD)->text().toStdString());
    EXPECT_EQ("", Ctrl<QLineEdit>(page, IDC_NET_DDNS_PWD)->text().toStdString());
    EXPECT_FALSE(Ctrl<QComboBox>(page, IDC_NET_DDNS_SERVER)->isEnabled());

    // Address checks and refused texts: nothing written.
    std::string before = Stored();
    QLineEdit *sender = Ctrl<QLineEdit>(page, IDC_NET_SENDER);
    QLineEdit *receivers = Ctrl<QLineEdit>(page, IDC_NET_RECEIVERS);
    QLineEdit *hostName = Ctrl<QLineEdit>(page, IDC_NET_HOST_NAME);
    struct {
        const char *sender, *receivers, *host, *says;
    } refused[] = {
        {"a@example.org", "ops@example.org", "", "is wrong!"},
        {peer.user.c_str(), "ops@example.org;x", "", "(x)"},
        {peer.user.c_str(), "ops@example.org", "hub\"name", "Host Name"},
    };
    for (const auto &r : refused) {
        sender->setText(r.sender);
        receivers->setText(r.receivers);
        hostName->setText(r.host);
        boxes_.Clear();
        EXPECT_EQ(0, page->Save()) << r.says;
        ASSERT_EQ(1u, boxes_.texts.size());
        EXPECT_TRUE(boxes_.texts[0].contains(r.says)) << boxes_.texts[0].toStdString();
    }
    EXPECT_EQ(before, Stored());

    // DDNS on with the hash service: the keys and the mail row land
    // together, and 94 makes deskhub start its client with them.
    sender->setText(QString::fromStdString(peer.user));
    // One receiver: the server's test mail takes the whole text as one address.
    receivers->setText("ops@example.org");
    hostName->setText("hub.example.org");
    Ctrl<QCheckBox>(page, IDC_NET_DDNS_ON)->setChecked(true);
    Ctrl<QComboBox>(page, IDC_NET_DDNS_SERVER)->setCurrentIndex(1);
    Ctrl<QLineEdit>(page, IDC_NET_DDNS_USER)->setText("ddns-user");
    Ctrl<QLineEdit>(page, IDC_NET_DDNS_HASH)->setText("hash123");
    Ctrl<QCheckBox>(page, IDC_NET_VIDEO)->setChecked(true);
    Ctrl<QCheckBox>(page, IDC_NET_SSL)->setChecked(true);
    Ctrl<QCheckBox>(page, IDC_NET_TLS)->setChecked(true);
    EXPECT_FALSE(Ctrl<QCheckBox>(page, IDC_NET_SSL)->isChecked());
    Ctrl<QCheckBox>(page, IDC_NET_TLS)->setChecked(false);
    size_t starts = InadynLines().size();
    boxes_.Clear();
    ASSERT_EQ(1, page->Save());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ("1", Param("MDDNSOn"));
    EXPECT_EQ("freedns.afraid.org", Param("MDDNSServer"));
    EXPECT_EQ("hub.example.org", Param("MHostName"));
    EXPECT_EQ("dd-secret", Param("MDDNSPwd"));   // kept: the field was left as it was
    EXPECT_EQ("11", Scalar("SELECT MAttachmentType FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    // A stored mail text longer than the field takes is kept whole.
    EXPECT_EQ("200", Scalar("SELECT LENGTH(MMailBodyInfo) FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    EXPECT_EQ("", Scalar("SELECT MMailTheme FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    EXPECT_EQ(peer.password, Scalar("SELECT MSenderPwd FROM orvserver.qmsmtp WHERE MSMTPID = 1"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return InadynLines().size() > starts; }, 10000)) << hub_->Log();
    std::string config = testsupport::ReadFile(hub_->dir() / "data/ddns/inadyn.conf");
    EXPECT_NE(config.find("hub.example.org"), std::string::npos) << config;

    // The keys' write refused: the mail row stays as it was too.
    before = Stored();
    Ctrl<QLineEdit>(page, IDC_NET_SMTP_SERVER)->setText("smtp.example.org");
    RefuseParamWrites();
    boxes_.Clear();
    const size_t output = HubOutputEnd();
    EXPECT_EQ(0, page->Save());
    EXPECT_EQ(1u, boxes_.shown.size());
    EXPECT_EQ(before, Stored());
    db_->Sql("DROP TRIGGER orvserver.refuse_param");
    uitest::Pump(300);
    EXPECT_EQ(std::vector<int>{}, HubCommands(output, kNotices)) << "no 94 after a failed save";
    Ctrl<QLineEdit>(page, IDC_NET_SMTP_SERVER)->setText("127.0.0.1");

    // Test: deskhub sends through the peer with the stored account.
    Ctrl<QCheckBox>(page, IDC_NET_PICTURE)->setChecked(false);
    Ctrl<QCheckBox>(page, IDC_NET_VIDEO)->setChecked(false);
    boxes_.Clear();
    page->OnTest();
    ASSERT_TRUE(page->TestRunning());
    ASSERT_TRUE(uitest::PumpUntil([&] { return !page->TestRunning(); }, 20000));
    EXPECT_EQ(std::vector<std::string>{"700012"}, boxes_.shown) << peer.Log() << hub_->Log();
    EXPECT_FALSE(peer.Messages().empty());

    // A wrong password: the failure text.
    QLineEdit *pwd = Ctrl<QLineEdit>(page, IDC_NET_SENDER_PWD);
    pwd->setFocus();
    QTest::keyClicks(pwd, "wrong");
    boxes_.Clear();
    page->OnTest();
    ASSERT_TRUE(uitest::PumpUntil([&] { return !page->TestRunning(); }, 20000));
    EXPECT_EQ(std::vector<std::string>{"700009"}, boxes_.shown);
    EXPECT_EQ("wrong", Scalar("SELECT MSenderPwd FROM orvserver.qmsmtp WHERE MSMTPID = 1"));

    // A server that never answers: the failure text on the 60th tick (30 s
    // on the page's clock), not before.
    ASSERT_EQ(0, kill(hub_->pid(), SIGSTOP));
    auto now = std::chrono::steady_clock::now();
    page->SetClock([&now] { return now; });
    boxes_.Clear();
    page->OnTest();
    for (int tick = 1; tick < clientcore::MailTestPoll::kTicks; ++tick) {
        now += std::chrono::milliseconds(SMTP_TEST_TICK_MS);
        page->PollTimers();
        ASSERT_TRUE(page->TestRunning()) << tick;
    }
    now += std::chrono::milliseconds(SMTP_TEST_TICK_MS);
    page->PollTimers();
    kill(hub_->pid(), SIGCONT);
    EXPECT_FALSE(page->TestRunning());
    EXPECT_EQ(std::vector<std::string>{"700009"}, boxes_.shown);
}

TEST_F(ServerSettingsPages, TheDriveTickedAloneTakesTheNextRecording)
{
    if (!testsupport::IsRoot())
        GTEST_SKIP() << "needs root: D: is a tmpfs of known size";
    ASSERT_TRUE(camera_->error().empty()) << camera_->error();
    SetParams("('MSaveDir', 'C:'), ('MDirFreeSpace', '20'), ('MRecordLength', '30'), ('MAutoDeleteFile', '0')");
    // The save rewrites the client's row of the server, on which the link
    // logs out; its own timer logs in again.
    options_.link.timerThread = true;
    clientcore::CMainFrame &frame = Open();
    basic_ = std::make_unique<CNvrBasicConfig>(frame, server_id_, nullptr);
    basic_->SetHost(&host_);
    QTreeWidget *drives = Ctrl<QTreeWidget>(basic_.get(), IDC_BASIC_DRIVES);
    ASSERT_TRUE(uitest::PumpUntil([&] { return drives->topLevelItemCount() == 2; }, 10000)) << Param("MTotalDir");
    ASSERT_EQ("D:", drives->topLevelItem(1)->text(1).toStdString());
    // The capacity deskhub measured on the tmpfs, in GB.
    EXPECT_NEAR(kDriveDMb / 1024.0, drives->topLevelItem(1)->text(2).toDouble(), 0.1)
        << drives->topLevelItem(1)->text(2).toStdString();
    drives->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    drives->topLevelItem(1)->setCheckState(0, Qt::Checked);
    boxes_.Clear();
    const size_t output = HubOutputEnd();
    ASSERT_EQ(1, basic_->Save());
    EXPECT_EQ("D:", Param("MSaveDir"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !HubCommands(output, kNotices).empty(); }, std::chrono::seconds(10)))
        << "92 reaches deskhub";
    // Deskhub drops what a client sends between its logout and its next login.
    auto after = [&](const std::string &mark, size_t from) {
        const std::string text = testsupport::ReadFile(hub_->dir() / "stderr.log");
        return from >= text.size() ? std::string::npos : text.find(mark, from);
    };
    if (testsupport::WaitFor([&] { return after("ProcessSocketMsg=start===cmd:2==", output) != std::string::npos; },
                             std::chrono::seconds(3)))
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return after("SendLoginSuccessToClient", after("ProcessSocketMsg=start===cmd:2==", output)) !=
                       std::string::npos;
            },
            std::chrono::seconds(15)))
            << "logged in again";

    // A schedule over the whole week, stored disabled, then enabled from its page.
    // The camera row as deskhub loaded it at start (the frame empties qmipc).
    ASSERT_EQ(0, AddRtspCamera(*db_, camera_->Url("motion")));
    testsupport::AddWeekSchedule(*db_, 1, 1, 0, {1});
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmschedule SET MEnable = 0"));
    context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
    CScheduleCfg schedules(frame, server_id_);
    ASSERT_EQ(1, schedules.List()->GetItemCount());
    schedules.List()->SetItemSelected(0, true);
    boxes_.Clear();
    schedules.OnEnableSchedule();
    EXPECT_EQ(std::vector<std::string>{}, boxes_.shown);
    ASSERT_EQ("1", Scalar("SELECT MEnable FROM orvserver.qmschedule"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !testsupport::FilesBelow(d_->path(), ".avi").empty(); },
                                     std::chrono::seconds(30)))
        << hub_->Log() << "commands taken: "
        << testing::PrintToString(HubCommands(output, {CLT_SCHEDULE_CHANGED, CLT_ALARM_CHANGED, CLT_SAVE_DIR_CHANGED}));
    EXPECT_EQ(std::vector<std::string>{}, testsupport::FilesBelow(*drives_ / "c", ".avi"));
    // Disabled again: the camera stops writing.
    schedules.List()->SetItemSelected(0, true);
    schedules.OnEnableSchedule();
    EXPECT_EQ("0", Scalar("SELECT MEnable FROM orvserver.qmschedule"));
}

// Last: deskhub leaves the suite's port here.
TEST_F(ServerSettingsPages, APortChangeReachesDeskhubAndTheLocalRowFollows)
{
    clientcore::CMainFrame &frame = Open();
    basic_ = std::make_unique<CNvrBasicConfig>(frame, server_id_, nullptr);
    basic_->SetHost(&host_);
    QTreeWidget *drives = Ctrl<QTreeWidget>(basic_.get(), IDC_BASIC_DRIVES);
    ASSERT_TRUE(uitest::PumpUntil([&] { return drives->topLevelItemCount() == 2; }, 10000));
    drives->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The saves of the cases before kept the port: deskhub heard no port
    // request (it logs each one).
    const std::string portLogs = "SELECT count(*) FROM orvserver.qmlog WHERE MFun = 17";
    EXPECT_EQ("0", Scalar(portLogs));
    int fresh = testsupport::FreePort();
    Ctrl<QLineEdit>(basic_.get(), IDC_BASIC_PORT)->setText(QString::number(fresh));
    boxes_.Clear();
    ASSERT_EQ(1, basic_->Save());
    EXPECT_TRUE(uitest::PumpUntil(
        [&] {
            return Scalar("SELECT MNvrPort FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(server_id_)) ==
                   std::to_string(fresh);
        },
        10000))
        << hub_->Log() << testsupport::ReadFile(hub_->dir() / "stderr.log") << testsupport::ReadFile(hub_->dir() / "stdout.log");
    EXPECT_EQ(std::to_string(fresh), Param("MServerPort"));
    EXPECT_EQ("1", Scalar(portLogs));
}

} // namespace
