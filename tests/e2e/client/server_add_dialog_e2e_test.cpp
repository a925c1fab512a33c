// The server dialog against a real deskhub: nothing is stored before the
// server's database answered the test connection and the server accepted the
// login; a wrong database password, a wrong account and a stopped server each
// say so and store nothing; another server's answer changes nothing; an
// accepted login stores the row (its password sealed), puts it in its group
// and the frame brings its camera in; an edit that clears Enable disables it.
#include <signal.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "CMainFrame.h"
#include "CSrvDevAdd.h"
#include "SuiteHubTest.h"
#include "ServerGroups.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {


class ServerAddDialog : public SuiteHubTest {
protected:
    void SetUp() override
    {
        SuiteHubTest::SetUp();
        if (HasFatalFailure())
            return;
        db_->Sql("DELETE FROM orvserver.qmuser WHERE MUsername LIKE 'dlg%'");
        testsupport::AddUser(*db_, "dlgadmin", kPassword, 0);
        group_ = Group("Site", "");
        Camera(5);
    }
    void TearDown() override
    {
        dialog_.reset();
        FrameTest::TearDown();
    }
    void Open(int serverId = 0, const char *badDbPassword = nullptr)
    {
        if (badDbPassword)
            options_.db.serverPassword = badDbPassword;
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        dialog_ = std::make_unique<CSrvDevAdd>(nullptr, group_, serverId, frame, frame.Devices());
        dialog_->SetClock([this] { return now_; });
        dialog_->show();
    }
    void Fill(const char *user, const char *password)
    {
        Field(IDC_SRV_IP)->setText("127.0.0.1");
        Field(IDC_SRV_PORT)->setText(QString::number(hub_->port()));
        Field(IDC_SRV_SQL_PORT)->setText(QString::number(db_->port()));
        Field(IDC_SRV_USER)->setText(user);
        Field(IDC_SRV_PASSWORD)->setText(QString::fromUtf8(password));
    }
    QLineEdit *Field(unsigned id) { return uitest::Ctrl<QLineEdit>(dialog_.get(), id); }
    // OK, then the test connection's end and the login going out.
    void PressOk()
    {
        dialog_->OnOK();
        ASSERT_TRUE(uitest::PumpUntil([&] { return !dialog_->TestConnectionRunning(); }, 10000));
    }
    // Ticks of the login wait, each pumped until the poll has seen it.
    void Tick(int ticks)
    {
        for (int i = 0; i < ticks && dialog_->LoginPending(); i++) {
            now_ += std::chrono::milliseconds(SRV_LOGIN_TICK_MS);
            uitest::Pump(70);
        }
    }
    int Servers() { return atoi(Scalar("SELECT COUNT(*) FROM orvclient.qmnvr").c_str()); }
    // Waits for the login answer to reach the dialog (it arrives in tens of ms).
    void AwaitAnswer() { uitest::Pump(400); }

    static constexpr const char *kPassword = "p'\\\"@:/#?% w";
    int group_ = 0;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::unique_ptr<CSrvDevAdd> dialog_;
    uitest::Boxes boxes_;
};

TEST_F(ServerAddDialog, NothingIsStoredUntilTheServerProvedItself)
{
    struct Case {
        const char *what;
        const char *dbPassword;   // the configured database password, if wrong
        const char *password;     // the account's
        bool stopped;             // deskhub SIGSTOPped during the wait
        const char *box;
        int ticksToTheBox;
    } cases[] = {
        {"wrong database password", "not-it", kPassword, false, "680003", 0},
        {"wrong account password", nullptr, "wrong", false, "680010", 1},
        {"server does not answer", nullptr, kPassword, true, "680010", SRV_LOGIN_TICKS},
    };
    for (const Case &c : cases) {
        FrameTest::TearDown();
        FrameTest::SetUp();
        group_ = Group("Site", "");
        boxes_.Clear();
        Open(0, c.dbPassword);
        Fill("dlgadmin", c.password);
        if (c.stopped)
            ASSERT_EQ(0, kill(hub_->pid(), SIGSTOP));
        PressOk();
        AwaitAnswer();
        if (c.ticksToTheBox > 1) {
            Tick(c.ticksToTheBox - 1);
            EXPECT_TRUE(boxes_.shown.empty()) << c.what << ": the box before the twelfth tick";
        }
        Tick(1);
        if (c.stopped)
            kill(hub_->pid(), SIGCONT);
        EXPECT_EQ(boxes_.shown, (std::vector<std::string>{c.box})) << c.what;
        EXPECT_EQ(Servers(), 0) << c.what;
        EXPECT_EQ(Scalar("SELECT MNvrIdList FROM orvclient.qmgroup"), "") << c.what;
        EXPECT_TRUE(dialog_->isVisible()) << c.what << ": open for another try";
        dialog_.reset();
    }
}

TEST_F(ServerAddDialog, AnAcceptedLoginStoresTheServerWithItsGroupAndCamera)
{
    Open();
    Fill("dlgadmin", kPassword);
    PressOk();
    ASSERT_TRUE(dialog_->LoginPending());
    // Another server's answer while this one waits changes nothing.
    emit frame_->ServerEvents().serverLoginResult("127.0.0.9", hub_->port(), 1);
    emit frame_->ServerEvents().serverLoginResult("127.0.0.1", hub_->port() + 1, 1);
    AwaitAnswer();
    Tick(1);
    EXPECT_TRUE(boxes_.shown.empty());
    ASSERT_EQ(dialog_->result(), QDialog::Accepted) << "closed at the tick after the answer";
    ASSERT_EQ(Servers(), 1);
    std::string id = Scalar("SELECT MNvrID FROM orvclient.qmnvr");
    EXPECT_EQ(Scalar("SELECT MNvrIdList FROM orvclient.qmgroup"), id);
    EXPECT_EQ(Scalar("SELECT MStatus FROM orvclient.qmnvr"), "1");
    EXPECT_NE(Scalar("SELECT MNvrPassword FROM orvclient.qmnvr"), kPassword) << "sealed in the column";
    NvrRow row = {};
    ASSERT_EQ(0, local_.DBGetNvrInfoByNvrID(atoi(id.c_str()), &row));
    EXPECT_STREQ(row.MNvrPassword, kPassword);
    EXPECT_EQ(row.MRtspPort, 43606);
    // The frame brings the server's camera in.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Scalar("SELECT COUNT(*) FROM orvclient.qmnvrchannel WHERE MNvrID = " + id) == "1"; },
        std::chrono::seconds(15)));

    // The same address again is refused whatever its ports; an edit keeping
    // it passes, and clearing Enable stores 0 and tells the view.
    dialog_.reset();
    dialog_ = std::make_unique<CSrvDevAdd>(nullptr, group_, 0, *frame_, frame_->Devices());
    dialog_->show();
    Fill("dlgadmin", kPassword);
    Field(IDC_SRV_PORT)->setText("1234");
    dialog_->OnOK();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"200003"}));
    boxes_.Clear();
    dialog_.reset();
    dialog_ = std::make_unique<CSrvDevAdd>(nullptr, group_, atoi(id.c_str()), *frame_, frame_->Devices());
    dialog_->SetClock([this] { return now_; });
    std::vector<std::pair<int, int>> told;
    dialog_->notifyServerState = [&](int server, int state) { told.push_back({server, state}); };
    dialog_->show();
    EXPECT_EQ(Field(IDC_SRV_PASSWORD)->text().toStdString(), kPassword);
    EXPECT_EQ(Field(IDC_SRV_PASSWORD)->echoMode(), QLineEdit::Password);
    uitest::Ctrl<QCheckBox>(dialog_.get(), IDC_SRV_ENABLE)->setChecked(false);
    PressOk();
    AwaitAnswer();
    Tick(1);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Scalar("SELECT MStatus FROM orvclient.qmnvr"), "0");
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{atoi(id.c_str()), 0}}));
}

} // namespace
