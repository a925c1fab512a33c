// The camera search through a server over real multicast, as root: deskhub,
// its MariaDB and this test process with its frame and dialog in one network
// namespace, the WS-Discovery responder and three fake ONVIF cameras at its
// addresses in the other, joined by a veth pair. deskhub searches on the
// dialog's command 80, checks the ticked cameras' credentials and announces
// the new cameras' change. One pair, one deskhub and its peers for the suite.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "CDeviceSearchDlg.h"
#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"
#include "FrameTest.h"
#include "NetNamespace.h"
#include "ResponderProcess.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

const char kNvt[] = "dn:NetworkVideoTransmitter";
const std::string kScope = "onvif://www.onvif.org/";
const char kAccount[] = "searchadmin";
// deskhub's line for each camera-change announcement it takes.
const char kIpcChanged[] = "===Receive=IPCChangeMessage=";

class CameraSearchNamespaces : public FrameTest {
protected:
    struct Camera {
        std::string last, password, model;
        onvifcam::FakeOnvifCamera fake;
    };
    // What the suite shares: the namespaces, the cameras, the responder and deskhub.
    struct Site {
        VethPair net{"10.86.0"};
        int home = -1;   // the namespace this process came from
        Camera cams[3] = {{".11", "front pass", "Front-1", {}},
                          {".12", "yard pass", "Yard-2", {}},
                          {".13", "back pass", "Back-3", {}}};
        wsdpeer::ResponderProcess responder;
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
        // This thread moves to the server's side: the frame, the database
        // and deskhub started from here all live there.
        s.home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (s.home < 0 || !s.net.b.Enter())
            return "could not enter the server's namespace";
        std::string config;
        for (Camera &c : s.cams) {
            std::string host = s.net.Subnet() + c.last;
            if (!s.net.AddAddressA(host))
                return "could not add " + host;
            onvifcam::Options o;
            o.address = host;
            o.user = "admin";
            o.password = c.password;
            o.extra = {"--model", c.model};
            o.wrap = s.net.a.Exec();
            if (!c.fake.Start(o))
                return "fake camera " + host + ": " + c.fake.error();
            config += wsdpeer::Group(host, {{"urn:uuid:cam" + c.last.substr(1), kNvt,
                                             kScope + "name/Cam " + kScope + "model/" + c.model,
                                             c.fake.DeviceUrl()}});
        }
        if (!s.responder.Start(config, s.net.a.Exec()))
            return "responder: " + s.responder.error();
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        if (!db.Running())
            return "the private MariaDB did not start";
        e2e::FreshServerPort(db);
        testsupport::AddUser(db, kAccount, "pw", 0);
        s.hub = std::make_unique<e2e::DeskhubProcess>(db);
        if (!s.hub->Start({{"ORV_DEBUG", "1"}}))
            return "deskhub did not start:\n" + s.hub->Log();
        return "";
    }
    static void TearDownTestSuite()
    {
        if (!site_)
            return;
        site_->hub.reset();
        site_->responder.Stop();
        for (Camera &c : site_->cams)
            c.fake.Stop();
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
            GTEST_SKIP() << "needs root for network namespaces (deskhub's device search multicasts)";
        ASSERT_TRUE(site_->failure.empty()) << site_->failure;
        FrameTest::SetUp();
        if (HasFatalFailure())
            return;
        Empty({"orvserver.qmonvifcheck"});
        server_ = Server("site", site_->hub->port(), kAccount);
        Group("Site", std::to_string(server_));
        // The link's keep-alive: deskhub keeps the client through the searches.
        options_.link.timerThread = true;
        MakeFrame().Start(true);
        clientIp_ = context_->localIP.Get().toStdString();
    }
    void TearDown() override
    {
        dialog_.reset();
        FrameTest::TearDown();
    }

    std::string Host(int cam) const { return site_->net.Subnet() + site_->cams[cam].last; }
    int Port(int cam) const { return site_->cams[cam].fake.port(); }
    // A new dialog whose search has ended with deskhub's answer.
    ::testing::AssertionResult Search()
    {
        dialog_ = std::make_unique<CDeviceSearchDlg>(nullptr, *frame_, server_);
        dialog_->show();
        return Finished();
    }
    ::testing::AssertionResult Finished()
    {
        // deskhub's search ends after five silent receives of 2 s.
        if (!uitest::PumpUntil([&] { return !dialog_->Run().Running(); }, 40000))
            return ::testing::AssertionFailure() << "the search did not end; server log:\n" << site_->hub->Log();
        if (dialog_->Run().Ticks() >= clientcore::CAMERA_SEARCH_TICK_LIMIT)
            return ::testing::AssertionFailure() << "ended without deskhub's answer";
        return ::testing::AssertionSuccess();
    }
    int Row(int cam) { return dialog_->RowOf(QString::fromStdString(Host(cam))); }
    SearchDeviceItem *Record(int cam) { return dialog_->List()->Record(Row(cam)); }
    void Click(int cam)
    {
        CDeviceList *list = dialog_->List();
        QRect cell = list->visualRect(list->model()->index(Row(cam), 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    void Fill(int cam, const std::string &password)
    {
        if (!dialog_->List()->Ticked(Row(cam)))
            Click(cam);
        Record(cam)->user->setEditText("admin");
        Record(cam)->password->setText(QString::fromStdString(password));
    }
    // OK and the checks' wait to its end.
    void Add()
    {
        boxes_.Clear();
        dialog_->OnOK();
        EXPECT_TRUE(!dialog_->Adding() || !dialog_->isEnabled()) << "disabled while the checks run";
        ASSERT_TRUE(uitest::PumpUntil([&] { return !dialog_->Adding(); }, 40000)) << site_->hub->Log();
    }
    std::string Cameras()
    {
        std::string out;
        db_->Sql("SELECT MIPCName, MIPCType, MIPCIP, MOnvifPort, MUserName, MPassword, MIndex FROM orvserver.qmipc "
                 "ORDER BY MIPCName",
                 &out);
        return out;
    }
    std::string CameraLine(int cam, const std::string &password)
    {
        return Host(cam) + "\t1\t" + Host(cam) + "\t" + std::to_string(Port(cam)) + "\tadmin\t" + password + "\t-1\n";
    }
    int Announcements()
    {
        std::string log = testsupport::ReadFile(site_->hub->dir() / "stderr.log");
        int n = 0;
        for (size_t at = log.find(kIpcChanged); at != std::string::npos; at = log.find(kIpcChanged, at + 1))
            n++;
        return n;
    }

    static Site *site_;
    int server_ = 0;
    std::string clientIp_;
    std::unique_ptr<CDeviceSearchDlg> dialog_;
    uitest::Boxes boxes_;
};

CameraSearchNamespaces::Site *CameraSearchNamespaces::site_ = nullptr;

TEST_F(CameraSearchNamespaces, TicksAddOnlyCheckedCamerasAndARescanListsThem)
{
    // The first camera is one of the server's already; an accepted request
    // of this client from an earlier add is not this dialog's.
    db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, MPassword, "
             "MEnable, MStreamType) VALUES ('front', 1, " + testsupport::Quote(Host(0)) + ", " +
             testsupport::Quote(Host(0)) + ", " + std::to_string(Port(0)) + ", 'admin', 'front pass', 1, 2)");
    db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, MModel, "
             "MCheckStatus, MCheckResult) VALUES (" + testsupport::Quote(clientIp_) +
             ", '10.86.0.44', 80, 'admin', 'old', 'Old', 1, 1)");
    const int before = Announcements();

    ASSERT_TRUE(Search());
    ASSERT_EQ(3, dialog_->List()->rowCount());
    EXPECT_EQ(dialog_->CountersText(), "Total Camera(s):3   Added Camera(s):1");
    EXPECT_EQ(Row(0), 0) << "the ticked camera first";
    EXPECT_TRUE(dialog_->List()->Ticked(Row(0)));
    EXPECT_EQ(Record(0)->state, 1);
    EXPECT_FALSE(Record(0)->user->isEnabled());
    EXPECT_FALSE(Record(0)->password->isEnabled());
    EXPECT_EQ(Record(0)->user->currentText(), "admin");
    EXPECT_EQ(Record(0)->password->text(), "") << "a stored password is never shown";
    EXPECT_FALSE(Record(0)->password->placeholderText().isEmpty());
    EXPECT_EQ(dialog_->List()->item(Row(1), 6)->text(), "Yard-2");
    EXPECT_EQ(dialog_->List()->item(Row(1), 2)->text().toInt(), Port(1));
    Click(0);
    EXPECT_TRUE(dialog_->List()->Ticked(Row(0))) << "a click leaves an existing camera ticked";
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmonvifsearch"), "3") << "the result stays the server's";

    // Two ticked, one with a wrong password.
    Fill(1, site_->cams[1].password);
    Fill(2, "wrong");
    Add();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"400000"}));
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(dialog_->isEnabled());
    EXPECT_EQ(Cameras(), CameraLine(1, "yard pass") + "front\t1\t" + Host(0) + "\t" + std::to_string(Port(0)) +
                             "\tadmin\tfront pass\t-1\n")
        << "one camera, named by its address";
    EXPECT_EQ(Record(1)->state, 1);
    EXPECT_FALSE(Record(1)->password->isEnabled());
    EXPECT_EQ(Record(2)->state, 0) << "the refused camera's row stays new";
    EXPECT_TRUE(Record(2)->password->isEnabled());
    EXPECT_EQ(dialog_->CountersText(), "Total Camera(s):3   Added Camera(s):2");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MOnvifIP) FROM orvserver.qmonvifcheck"), "10.86.0.44")
        << "this dialog's requests go, the earlier one stays";
    EXPECT_TRUE(testsupport::WaitFor([&] { return Announcements() == before + 1; }, std::chrono::seconds(5)));
    uitest::Pump(300);
    EXPECT_EQ(Announcements(), before + 1)
        << "one code 10 for the add:\n" << testsupport::ReadFile(site_->hub->dir() / "stderr.log").substr(0, 3000);

    // Rescan: the list again from the server's new search.
    dialog_->OnStopOrRescan();
    EXPECT_TRUE(dialog_->Run().Running());
    EXPECT_EQ(dialog_->List()->rowCount(), 0);
    EXPECT_EQ(dialog_->StopButton()->text(), "Stop");
    ASSERT_TRUE(Finished());
    EXPECT_EQ(dialog_->StopButton()->text(), "Rescan");
    ASSERT_EQ(3, dialog_->List()->rowCount());
    EXPECT_EQ(dialog_->CountersText(), "Total Camera(s):3   Added Camera(s):2");
    EXPECT_EQ(Row(2), 2) << "the new row after the ticked cameras";
    EXPECT_EQ(Record(1)->state, 1);
    EXPECT_EQ(Record(1)->password->text(), "");

    // The right password this time: the last camera, and the dialog closes.
    Fill(2, site_->cams[2].password);
    Add();
    EXPECT_TRUE(boxes_.shown.empty()) << (boxes_.texts.empty() ? std::string() : boxes_.texts[0].toStdString());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIPCName = " + testsupport::Quote(Host(2))), "1");
    EXPECT_TRUE(testsupport::WaitFor([&] { return Announcements() == before + 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmonvifcheck"), "1") << "the earlier request only";
}

} // namespace
