// The own-protocol and ONVIF camera pages in a camera sheet against a real
// deskhub on a MariaDB of its own: the server checks the credentials at fake
// ONVIF cameras (whose streams are the test camera's) through qmonvifcheck.
// An accepted ONVIF camera becomes a type-1 row that deskhub relays; a wrong
// password or a stopped server writes nothing and leaves no request; the
// client's older requests stay untouched; the maker's camera (fake ONVIF and
// fake CGI on one address) becomes a type-2 row, and its edit keeps what the
// server owns and the stored password; rights refuse before any request.
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CCameraSheet.h"
#include "COnvifPage.h"
#include "CQmPage.h"
#include "CameraDialogs.h"
#include "CmsUsers.h"
#include "DeskhubProcess.h"
#include "FakeCgiCamera.h"
#include "FakeOnvifCamera.h"
#include "FrameTest.h"
#include "TestCamera.h"
#include "UiTestSupport.h"

using namespace clientui;
using e2e::DeskhubProcess;

namespace {

const char kUser[] = "camadmin";
const char kPassword[] = "camPass1";
// Signs that a URL or a statement would take for their own.
const char kOwnPassword[] = "p@:/#?'x";
const char kOnvifPassword[] = "onvifpw";

// Two databases are in play: local_ is the client's own, while Hub(), Column() and Requests() ask
// the server's. Cases fill a page, apply the sheet and compare the camera rows and the open
// requests on the server.
class CameraPagesE2E : public FrameTest {
protected:
    // Each start may fail; the reason goes to error_, the rest is skipped and SetUp fails each
    // case with it. Accounts, port and fake cameras come before deskhub, which is started last.
    static void SetUpTestSuite()
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return;
        hubDb_ = new testsupport::TestDatabase;
        if (!hubDb_->Start()) {
            error_ = "the server database does not start";
            return;
        }
        testsupport::AddUser(*hubDb_, kUser, kPassword, 0);
        // Same password as the first account, so the refusals case can switch accounts by changing
        // the user name alone.
        testsupport::AddUser(*hubDb_, "viewer", kPassword, 2);
        e2e::FreshServerPort(*hubDb_);
        // The fake cameras have no video of their own; the stream addresses they give out lead to
        // the test camera's port.
        const std::string rtsp = "rtsp://127.0.0.1:" + std::to_string(camera_->port());
        // The maker's camera: its CGI beside its ONVIF service.
        cgi_ = new fakecgi::FakeCgiCamera;
        fakecgi::Options c;
        c.model = "IPCAM2361";
        c.password = kOwnPassword;
        if (!cgi_->Start(c)) {
            error_ = "the fake CGI camera does not start: " + cgi_->error();
            return;
        }
        own_ = new onvifcam::FakeOnvifCamera;
        onvifcam::Options o;
        o.user = "admin";
        o.password = kOwnPassword;
        o.rtspBase = rtsp;
        // The ONVIF service names the CGI server's port as its HTTP port, which makes the two one
        // camera. The CGI has to be started first, as its port is only known then.
        o.httpPort = cgi_->port();
        o.extra = {"--model", "RE-Z61A-ONVIF"};
        if (!own_->Start(o)) {
            error_ = "the maker's fake ONVIF camera does not start: " + own_->error();
            return;
        }
        // The options are used a second time: user and stream base stay as they are, while
        // password, HTTP port and model are replaced. This camera has no CGI beside it.
        onvif_ = new onvifcam::FakeOnvifCamera;
        o.password = kOnvifPassword;
        o.httpPort = 0;
        o.extra = {"--model", "ACME-2"};
        if (!onvif_->Start(o)) {
            error_ = "the fake ONVIF camera does not start: " + onvif_->error();
            return;
        }
        storage_ = new testsupport::TempDir("camhub");
        // Runs on the database made here and not on the one the client uses.
        hub_ = new DeskhubProcess(*hubDb_);
        if (!hub_->Start({{"DESKHUB_DRIVE_C", storage_->path()}}))
            error_ = "deskhub does not start: " + hub_->Log();
    }
    static void TearDownTestSuite()
    {
        // deskhub goes first, since it uses the cameras, the directory and the database. What an
        // early return left unmade is null, which delete accepts. camera_ was not created here and
        // is not deleted.
        delete hub_;
        delete onvif_;
        delete own_;
        delete cgi_;
        delete storage_;
        delete hubDb_;
        hub_ = nullptr;
        onvif_ = own_ = nullptr;
        cgi_ = nullptr;
        storage_ = nullptr;
        hubDb_ = nullptr;
    }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        // An ASSERT that fails in the base's SetUp returns from that function only, so it takes
        // this check to stop here as well.
        if (HasFatalFailure())
            return;
        serverId_ = AddServer(kUser);
        Group("G", std::to_string(serverId_));
        context_->bLoginSuccess = 1;
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        clientcore::CMainFrame &frame = MakeFrame();
        frame.Start(true);
        // The cases read what the pages wrote to the server's database, so a connection that does
        // not open ends the case here with a clear reason.
        ASSERT_TRUE(frame.GetServerDB(serverId_, 0)) << "the server's database opens";
        // Requests carry the client's address in MClientIP. Leftover() needs the same one to look
        // like a request of this client.
        clientIp_ = context_->localIP.Get().toStdString();
        ASSERT_FALSE(clientIp_.empty());
        // Each case starts on a server without cameras or requests.
        hubDb_->Sql("DELETE FROM orvserver.qmipc; DELETE FROM orvserver.qmipcinfo; "
                    "DELETE FROM orvserver.qmonvifcheck");
        // Sent after the rows are deleted, so that deskhub drops the cameras of the case before.
        frame.Link().SendIpcChangedMsgToServer(serverId_);
    }
    void TearDown() override
    {
        // The pages were made on the frame, so the sheet goes before the base class takes down its
        // part.
        sheet_.reset();
        FrameTest::TearDown();
    }
    // The row starts zeroed and gets the ports of the running processes. MStatus is set to 1 by
    // hand, so no case has to wait for the server to be marked connected. The returned id is the
    // row's key.
    int AddServer(const char *user)
    {
        NvrRow row = {};
        snprintf(row.MNvrIP, sizeof row.MNvrIP, "127.0.0.1");
        snprintf(row.MNvrName, sizeof row.MNvrName, "hub");
        snprintf(row.MNvrUser, sizeof row.MNvrUser, "%s", user);
        snprintf(row.MNvrPassword, sizeof row.MNvrPassword, "%s", kPassword);
        row.MNvrPort = hub_->port();
        row.MSqlPort = hubDb_->port();
        row.MRtspPort = hub_->rtspPort();
        row.MStatus = 1;
        return local_.DBAddNvrInfo(&row);
    }
    std::string Hub(const std::string &sql) { return hubDb_->Scalar(sql); }

    // The add sheet as the camera list makes it, the page at index shown.
    CQmPage *AddSheet(int index)
    {
        // The order of the pages fixes their indexes: own protocol 0, ONVIF 1, RTSP 2. Assigning
        // the sheet destroys the one before, and page pointers taken from it must not be used any
        // more.
        sheet_ = std::make_unique<CCameraSheet>("Camera Infomation", 1, 0, true);
        for (CameraSheetPage kind : {CAMERA_PAGE_OWN, CAMERA_PAGE_ONVIF, CAMERA_PAGE_RTSP})
            sheet_->AddPage(MakeCameraPage(kind, *sheet_, *frame_, serverId_));
        sheet_->SetActivePage(0);
        sheet_->SetActivePage(index);
        // The cast is not checked at run time; the cases pass 0 or 1 only.
        return static_cast<CQmPage *>(sheet_->Page(index));
    }
    // An edit sheet has a single page, so it stands at index 0 whatever its kind. It replaces the
    // sheet before, as AddSheet does.
    CQmPage *EditSheet(int ipcId, CameraSheetPage kind)
    {
        sheet_ = std::make_unique<CCameraSheet>("Camera Infomation", 0, ipcId, false);
        sheet_->AddPage(MakeCameraPage(kind, *sheet_, *frame_, serverId_));
        sheet_->SetActivePage(0);
        return static_cast<CQmPage *>(sheet_->Page(0));
    }
    // Sets the fields as a user would, with address and user the same for each fake camera. The
    // port is not limited here, so 70000 reaches the page's own check.
    static void Fill(CQmPage *page, const std::string &name, int port, const std::string &password)
    {
        uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_NAME)->setText(QString::fromStdString(name));
        uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_ADDRESS)->setText("127.0.0.1");
        uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_PORT)->setText(QString::number(port));
        uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_USER)->setText("admin");
        uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_PASSWORD)->setText(QString::fromStdString(password));
    }
    // Camera columns of the named camera ("" when there is none).
    std::string Column(const std::string &name, const std::string &column)
    {
        // column may be any SQL expression, such as a CONCAT_WS over several columns, so one call
        // can compare a whole row. The name is quoted, as it may hold signs of its own.
        return Hub("SELECT " + column + " FROM orvserver.qmipc WHERE MIPCName = " + testsupport::Quote(name));
    }
    std::string Requests()
    {
        // The ids in rising order, as in "3,5". GROUP_CONCAT gives NULL for an empty table, which
        // COALESCE turns into the empty text the cases compare with.
        return Hub("SELECT COALESCE(GROUP_CONCAT(MCheckID ORDER BY MCheckID), '') FROM orvserver.qmonvifcheck");
    }
    // A request of this client's address the pages did not make.
    std::string Leftover()
    {
        // Insert and LAST_INSERT_ID() go in one call, because the id belongs to the connection
        // that inserted. The status and result make it a request already answered, so a page that
        // looked only at the client's address could take it for its own.
        return Hub("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, "
                   "MModel, MCheckStatus, MCheckResult) VALUES (" +
                   testsupport::Quote(clientIp_) + ", '127.0.0.2', " + std::to_string(onvif_->port()) +
                   ", 'admin', 'x', 'OLD', 1, 1); SELECT LAST_INSERT_ID()");
    }

    static testcam::TestCamera *camera_;
    static testsupport::TestDatabase *hubDb_;
    static fakecgi::FakeCgiCamera *cgi_;
    static onvifcam::FakeOnvifCamera *own_, *onvif_;
    static testsupport::TempDir *storage_;
    static DeskhubProcess *hub_;
    static std::string error_;
    int serverId_ = 0;
    std::string clientIp_;
    std::unique_ptr<CCameraSheet> sheet_;
    uitest::Boxes boxes_;
};

testcam::TestCamera *CameraPagesE2E::camera_ = nullptr;
testsupport::TestDatabase *CameraPagesE2E::hubDb_ = nullptr;
fakecgi::FakeCgiCamera *CameraPagesE2E::cgi_ = nullptr;
onvifcam::FakeOnvifCamera *CameraPagesE2E::own_ = nullptr;
onvifcam::FakeOnvifCamera *CameraPagesE2E::onvif_ = nullptr;
testsupport::TempDir *CameraPagesE2E::storage_ = nullptr;
DeskhubProcess *CameraPagesE2E::hub_ = nullptr;
std::string CameraPagesE2E::error_;

// One camera goes the whole way from the add sheet through the check to the relay. The older
// request lies in the table throughout, to show that the page keeps to its own.
TEST_F(CameraPagesE2E, OnvifCameraCheckedAddedAndRelayedLeavingOlderRequests)
{
    const std::string leftover = Leftover();
    CQmPage *page = AddSheet(1);
    // Proves the kind of the page behind the unchecked cast before it is filled.
    ASSERT_TRUE(dynamic_cast<COnvifPage *>(page));
    Fill(page, "gate", onvif_->port(), kOnvifPassword);
    uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_COMPANY)->setText("typed maker");
    ASSERT_TRUE(sheet_->ApplyButton()->isEnabled());
    sheet_->ApplyButton()->click();
    // What is streamed is evaluated only when the check fails, that is when there is a box, so
    // front() is not called on an empty list.
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
    EXPECT_EQ(1, sheet_->IpcChanged());
    // The maker typed above does not get into a new row, which has the fixed "ONVIF Device". An
    // MIndex of -1 means that deskhub has not numbered the camera yet.
    EXPECT_EQ("1|ONVIF Device|ACME-2|8080|-1", Column("gate", "CONCAT_WS('|', MIPCType, MCompany, MModel, MHttpPort, "
                                                              "MIndex)"));
    // The leftover accepted request is neither a camera nor deleted.
    EXPECT_EQ("1", Hub("SELECT COUNT(*) FROM orvserver.qmipc"));
    // Only the older id is left, so the page has removed the request it made itself.
    EXPECT_EQ(leftover, Requests());
    // Ready for the next camera.
    EXPECT_EQ("", uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_NAME)->text());
    EXPECT_EQ("80", uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_PORT)->text());

    ASSERT_EQ(0, frame_->Link().SendIpcChangedMsgToServer(serverId_));
    std::string index;
    // The assignment in the condition keeps the last value read, and index later names the relay's
    // stream.
    ASSERT_TRUE(testsupport::WaitFor([&] { return (index = Column("gate", "MIndex")) != "-1"; },
                                     std::chrono::seconds(20)));
    // An edit sheet holding only the ONVIF page (at index 0) applies, and
    // writes the company typed.
    CQmPage *edit = EditSheet(std::stoi(Column("gate", "MIPCID")), CAMERA_PAGE_ONVIF);
    EXPECT_EQ("ONVIF Device", uitest::Ctrl<QLineEdit>(edit, IDC_CAMERA_COMPANY)->text().toStdString());
    // An edit sheet has no Apply button, hence the direct call of ApplyPages.
    EXPECT_TRUE(sheet_->ApplyButton() == nullptr);
    uitest::Ctrl<QLineEdit>(edit, IDC_CAMERA_COMPANY)->setText("edited maker");
    EXPECT_TRUE(sheet_->ApplyPages());
    EXPECT_TRUE(boxes_.shown.empty());
    // Here the typed company is written, unlike on adding. The password was not typed, yet the row
    // still has it.
    EXPECT_EQ(std::string("1|edited maker|") + kOnvifPassword, Column("gate", "CONCAT_WS('|', MIPCType, MCompany, "
                                                                              "MPassword)"));
    EXPECT_EQ(leftover, Requests());

    // The relay opens once deskhub has reached the camera's stream.
    int status = 0;
    // status keeps the last answer for the failure message. The index is from before the edit, so
    // a 200 also shows that the edit left the camera's number alone.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return (status = testsupport::RtspStatus("DESCRIBE", hub_->rtspPort(), "main" + index, kUser,
                                                         kPassword)) == 200; },
        std::chrono::seconds(30)))
        << "main" << index << ": " << status;
}

// The two ways a check can fail, an answer that says no and no answer at all, look the same to the
// user: box 400000, no row, no request left and a sheet that can be used again.
TEST_F(CameraPagesE2E, RefusedOrUnansweredCheckWritesNothing)
{
    struct Case {
        const char *what;
        const char *password;
        bool stopped;
        int polls;   // 0: fewer than the limit
    } cases[] = {
        {"wrong password", "wrong", false, 0},
        {"server stopped", kOnvifPassword, true, clientcore::CCredentialCheck::kMaxPolls},
    };
    for (const Case &c : cases) {
        boxes_.Clear();
        CQmPage *page = AddSheet(1);
        Fill(page, "refused", onvif_->port(), c.password);
        // With the server stopped, an interval of 0 lets all kMaxPolls polls run out at once. For
        // the wrong password the normal interval stays, as deskhub needs time to ask the camera.
        page->SetCheckPollInterval(c.stopped ? 0 : clientcore::CCredentialCheck::kPollMs);
        // SIGSTOP suspends deskhub without ending it: the process and its connections remain, but
        // it handles no request.
        if (c.stopped)
            ASSERT_EQ(0, kill(hub_->pid(), SIGSTOP));
        // Seen from inside the wait: the sheet disabled under the wait cursor.
        bool disabled = false, waitCursor = false;
        // Fires when events are next processed, which happens inside the wait of ApplyPages. Were
        // the wait to block the event loop, both flags would stay false and the check below would
        // fail.
        QTimer::singleShot(0, [&] {
            disabled = !sheet_->isEnabled();
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
        const bool applied = sheet_->ApplyPages();
        // Resumed right after the call, as later cases need the same process.
        if (c.stopped)
            kill(hub_->pid(), SIGCONT);
        EXPECT_FALSE(applied) << c.what;
        EXPECT_EQ(std::vector<std::string>{"400000"}, boxes_.shown) << c.what;
        // A refusal has to come from deskhub's answer and so before the limit; a silent server
        // uses up exactly all the polls.
        if (c.polls)
            EXPECT_EQ(c.polls, page->LastCheckPolls()) << c.what;
        else
            EXPECT_LT(page->LastCheckPolls(), clientcore::CCredentialCheck::kMaxPolls) << c.what;
        EXPECT_EQ("", Column("refused", "MIPCID")) << c.what;
        EXPECT_EQ("", Requests()) << c.what;
        EXPECT_EQ(0, sheet_->IpcChanged()) << c.what;
        EXPECT_TRUE(disabled && waitCursor) << c.what;
        EXPECT_TRUE(sheet_->isEnabled() && !QApplication::overrideCursor()) << c.what;
    }
}

// After the add, the columns that deskhub fills are waited for or set by hand, and the edit then
// changes the name alone. Whatever else differs afterwards was overwritten by the page.
TEST_F(CameraPagesE2E, MakersCameraAddedThenEditedKeepingWhatTheServerOwns)
{
    CQmPage *page = AddSheet(0);
    EXPECT_FALSE(uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_COMPANY)->isEnabled());
    // There is no camera yet whose video could be set. The edit sheet further down has the button
    // enabled.
    EXPECT_FALSE(uitest::Ctrl<QPushButton>(page, IDC_CAMERA_VIDEO_SETTING)->isEnabled());
    // The port is that of the ONVIF service; the CGI's port is not typed. The password holds a
    // quote, a slash and other signs that must reach the row unchanged.
    Fill(page, "porch", own_->port(), kOwnPassword);
    ASSERT_TRUE(sheet_->ApplyPages());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(std::string("2|Quillmark|RE-Z61A-ONVIF|") + kOwnPassword,
              Column("porch", "CONCAT_WS('|', MIPCType, MCompany, MModel, MPassword)"));
    const std::string id = Column("porch", "MIPCID");
    ASSERT_EQ(0, frame_->Link().SendIpcChangedMsgToServer(serverId_));

    // The first edit asks for the media information when deskhub has none yet.
    EditSheet(std::stoi(id), CAMERA_PAGE_OWN);
    // Waits for deskhub's row about stream type 0. The sheet opened after it is the one whose
    // video button has to be enabled.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Hub("SELECT COUNT(*) FROM orvserver.qmipcinfo WHERE MStreamType = 0 AND MIPCID = " + id) == "1"; },
        std::chrono::seconds(30)))
        << hub_->Log();
    // The index has to be there before kept is read, or deskhub's numbering in between would look
    // like a change made by the edit.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Column("porch", "MIndex") != "-1"; }, std::chrono::seconds(20)));
    // A netmask and a connected state that the page has no part in; an edit that wrote defaults
    // over them would show in the comparison.
    hubDb_->Sql("UPDATE orvserver.qmipc SET MNetMask = '255.255.255.0', MIsConnected = 1 WHERE MIPCID = " + id);
    const std::string kept = Column("porch", "CONCAT_WS('|', MIndex, MModel, MNetMask, MIsConnected)");

    // A new sheet, built now that the media information is there.
    page = EditSheet(std::stoi(id), CAMERA_PAGE_OWN);
    EXPECT_TRUE(uitest::Ctrl<QPushButton>(page, IDC_CAMERA_VIDEO_SETTING)->isEnabled());
    // The stored password is not shown; untouched, it is what the check uses.
    QLineEdit *password = uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_PASSWORD);
    EXPECT_EQ("", password->text());
    EXPECT_FALSE(password->placeholderText().isEmpty());
    // True although nothing has been typed, so the apply below runs the check again; its poll
    // count above 0 confirms that.
    EXPECT_TRUE(page->CredentialsChanged());
    // Video Setting, then the live page is asked to reopen its streams.
    int reopened = 0;
    QObject::connect(&frame_->LiveEvents(), &clientcore::CLiveEvents::liveReopenStreams, [&] { reopened++; });
    // The dialog is dismissed without a change, and the streams are still asked to reopen, once.
    uitest::OnNextModal([](QDialog *d) { d->reject(); });
    uitest::Click(page, IDC_CAMERA_VIDEO_SETTING);
    EXPECT_EQ(1, reopened);
    uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_NAME)->setText("porch2");
    ASSERT_TRUE(sheet_->ApplyPages());
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_GT(page->LastCheckPolls(), 0);
    // Found under the new name with the same values, so the row was renamed and not replaced by a
    // fresh one.
    EXPECT_EQ(kept, Column("porch2", "CONCAT_WS('|', MIndex, MModel, MNetMask, MIsConnected)"));
    EXPECT_EQ(std::string("2|Quillmark|") + kOwnPassword, Column("porch2", "CONCAT_WS('|', MIPCType, MCompany, "
                                                                           "MPassword)"));
    EXPECT_EQ("", Requests());
}

TEST_F(CameraPagesE2E, ThirdPartyModelHasNoVideoSetting)
{
    hubDb_->Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
                "MPassword, MEnable, MModel, MIndex) VALUES (90, 'third', 1, '127.0.0.9', '127.0.0.9', 80, 'admin', "
                "'pw', 0, 'ACME-2', -1)");
    // The media information is there, so the disabled button cannot be put down to a missing row
    // and has to come from the camera itself.
    hubDb_->Sql("INSERT INTO orvserver.qmipcinfo (MIPCID, MStreamType) VALUES (90, 0)");
    CQmPage *page = EditSheet(90, CAMERA_PAGE_ONVIF);
    EXPECT_FALSE(uitest::Ctrl<QPushButton>(page, IDC_CAMERA_VIDEO_SETTING)->isEnabled());
    EXPECT_EQ("", uitest::Ctrl<QLineEdit>(page, IDC_CAMERA_PASSWORD)->text());
}

// Each case breaks one rule and has to end in its own box, without a request at the server and
// without a second camera.
TEST_F(CameraPagesE2E, RefusalsBeforeAnyRequest)
{
    // A camera the new ones may clash with.
    hubDb_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MIndex) VALUES "
                "('taken', 1, '127.0.0.1', '127.0.0.1', " + std::to_string(onvif_->port()) + ", -1)");
    // Port 1 keeps the address from clashing with the camera above, so only the row with port 0
    // meets that refusal. "a_b" and "a:b" fail at different checks, hence two numbers, and 70000
    // is beyond the highest port, 65535.
    const struct {
        const char *what;
        int cmsAuthority;
        const char *account;   // the server row's MNvrUser
        const char *name;
        int port;              // 0: the fake's
        const char *box;
    } cases[] = {
        {"client viewer", 2, kUser, "fresh", 1, "900143"},
        {"client operator", 1, kUser, "fresh", 1, "900143"},
        {"server viewer", CMS_AUTHORITY_ADMIN, "viewer", "fresh", 1, "900143"},
        {"server account unreadable", CMS_AUTHORITY_ADMIN, "nobody", "fresh", 1, "900143"},
        {"name taken", CMS_AUTHORITY_ADMIN, kUser, "taken", 1, "900058"},
        {"address and port taken", CMS_AUTHORITY_ADMIN, kUser, "fresh", 0, "200000"},
        {"name sign", CMS_AUTHORITY_ADMIN, kUser, "a_b", 1, "900162"},
        {"name sign at write", CMS_AUTHORITY_ADMIN, kUser, "a:b", 1, "400008"},
        {"port", CMS_AUTHORITY_ADMIN, kUser, "fresh", 70000, "200002"},
    };
    // Authority and account are set anew in each round, so no case depends on the one before it.
    for (const auto &c : cases) {
        boxes_.Clear();
        context_->nCmsUserAuthority = c.cmsAuthority;
        // Only the account name in the client's row changes. "viewer" exists at the server with
        // too few rights, while "nobody" has no account there.
        local_.DBExecSql(("UPDATE qmnvr SET MNvrUser = " + testsupport::Quote(c.account) + " WHERE MNvrID = " +
                          std::to_string(serverId_))
                             .c_str());
        CQmPage *page = AddSheet(1);
        Fill(page, c.name, c.port ? c.port : onvif_->port(), kOnvifPassword);
        EXPECT_FALSE(sheet_->ApplyPages()) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.box}, boxes_.shown) << c.what;
        EXPECT_EQ("", Requests()) << c.what;
        // The one row is the camera inserted at the start.
        EXPECT_EQ("1", Hub("SELECT COUNT(*) FROM orvserver.qmipc")) << c.what;
    }
}

} // namespace
