// A server's camera list (tab 1 of its configuration page) against a real
// deskhub on the test's MariaDB, fed by the test camera, with the fake ONVIF
// camera for network changes: RTSP sources added through the sheet are
// relayed, refused names and addresses write nothing, an edit makes the row
// a plain RTSP source; a delete of three cameras is one transaction with one
// code 10 after it (a refusing trigger leaves every table as it was); a
// network change reaches the camera as a prefix length and ends at the answer.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "CCameraSheet.h"
#include "CDeviceManageDlg.h"
#include "CMainFrame.h"
#include "CmsUsers.h"
#include "CRTSPPage.h"
#include "CReportCtrl.h"
#include "DeskhubProcess.h"
#include "FakeOnvifCamera.h"
#include "FrameTest.h"
#include "LiveHubTest.h"
#include "RtspStatus.h"
#include "TestCamera.h"
#include "UiTestSupport.h"

using namespace clientcore;
using clientui::CCameraSheet;
using clientui::CDeviceManageDlg;

namespace {

const char kUser[] = "camadmin";
const char kPassword[] = "camPass1";
// The five tables besides qmipc that hold rows keyed by MIPCID. Emptying, filling, counting and
// dumping all go through this list, so a table added here is covered by each of them, but the 6
// that the delete case expects for a whole camera must then grow too.
const char *kOtherTables[] = {"qmalarm", "qmipcinfo", "qmmaplocation", "qmmotion", "qmipcschedule"};
// Looked for in deskhub's stderr log. The delete case compares how often it stands there before
// and after, so only the difference matters.
const char kIpcChanged[] = "===Receive=IPCChangeMessage=";

// The search goes on one character after the last hit, so overlapping hits count as well: "aa" is
// found twice in "aaa". An empty what would be found at each position, the end included.
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// One deskhub serves the whole suite, while each case builds its own frame, server entry and list.
// Cases drive the list directly, then read the result from the server's tables, from the message
// boxes caught in boxes_ and from the relay itself.
class CameraListE2E : public FrameTest {
protected:
    // A failed start is kept in error_ and not asserted here; SetUp turns it into a failure of
    // each case with the reason. The account and the port are put in the database before deskhub
    // is started on it.
    static void SetUpTestSuite()
    {
        camera_ = testcam::SuiteCamera(&error_);
        if (!error_.empty())
            return;
        testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
        testsupport::ClearCamerasAndRecordings(db);
        testsupport::AddUser(db, kUser, kPassword, 0);
        e2e::FreshServerPort(db);
        storage_ = new testsupport::TempDir("camlisthub");
        hub_ = new e2e::DeskhubProcess;
        if (!hub_->Start({{"ORV_DEBUG", "1"}, {"DESKHUB_DRIVE_C", storage_->path()}}))
            error_ = "deskhub does not start: " + hub_->Log();
    }
    // The hub goes before the directory it was given as its drive C. After an early return in the
    // set-up both pointers are still null, which delete accepts. camera_ came from SuiteCamera and
    // was not created here, so it is left alone.
    static void TearDownTestSuite()
    {
        delete hub_;
        delete storage_;
        hub_ = nullptr;
        storage_ = nullptr;
    }
    void SetUp() override
    {
        if (!error_.empty())
            GTEST_FAIL() << error_;
        FrameTest::SetUp();
        for (const char *t : kOtherTables)
            ASSERT_EQ(0, db_->Sql(std::string("TRUNCATE TABLE orvserver.") + t));
        // This id is the server's key in the client's own database; the group, the wait for
        // MStatus and the list are all tied to it.
        serverId_ = AddHubServer(local_, "hub", *hub_, *db_, kUser, kPassword);
        ASSERT_GT(serverId_, 0);
        Group("G", std::to_string(serverId_));
        context_->nCmsUserAuthority = CMS_AUTHORITY_ADMIN;
        // The link's liveness runs, so deskhub keeps this client through a long case.
        options_.link.timerThread = true;
        CMainFrame &frame = MakeFrame();
        frame.Start(true);
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return Scalar("SELECT MStatus FROM orvclient.qmnvr WHERE MNvrID = " + std::to_string(serverId_)) == "1"; },
            20000));
        // Made only after the server's MStatus has become 1, because the cases use the list at
        // once and do not wait for a connection themselves.
        list_ = std::make_unique<CDeviceManageDlg>(frame, serverId_);
        list_->resize(800, 500);
        list_->show();
    }
    void TearDown() override
    {
        // The list was built on the frame, so it has to go before the base class takes down its
        // part.
        list_.reset();
        // The delete case drops its trigger itself. This covers a run that stopped at an ASSERT in
        // between; a trigger left over would refuse deletes from qmmotion in later cases.
        db_->Sql("DROP TRIGGER IF EXISTS orvserver.refuse_motion_delete");
        FrameTest::TearDown();
    }
    std::string HubDebug() const { return testsupport::ReadFile(hub_->dir() / "stderr.log"); }
    // The source's relay answers ffprobe (200) once deskhub numbered it.
    int Relay(int ipcId)
    {
        // The index is read again on each call, since deskhub assigns it. It forms the stream's
        // path: MIndex 3 is asked for as "main3".
        std::string index = Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(ipcId));
        return testsupport::RtspStatus("DESCRIBE", hub_->rtspPort(), "main" + index, kUser, kPassword);
    }
    bool Relayed(int ipcId)
    {
        // Two steps: up to 30 s for a row that is connected with an index above 0, then a single
        // DESCRIBE without a retry. While no row matches, the text is empty and atoi makes it 0,
        // so the wait goes on.
        return testsupport::WaitFor(
            [&] {
                return atoi(Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIsConnected = 1 AND MIPCID = " +
                                   std::to_string(ipcId))
                                .c_str()) > 0;
            },
            std::chrono::seconds(30)) &&
               Relay(ipcId) == 200;
    }
    // Runs the list's Add with the RTSP page filled in; the sheet is then closed.
    // okOnPage: the page shown when OK is pressed.
    void AddThroughSheet(const std::string &name, const std::string &primary, int okOnPage = 2)
    {
        // The handler has to be in place before OnAddDevice, because the modal sheet holds that
        // call until the handler closes it.
        uitest::OnNextModal([&](QDialog *dialog) {
            CCameraSheet *sheet = qobject_cast<CCameraSheet *>(dialog);
            ASSERT_NE(nullptr, sheet);
            // In the add sheet the RTSP page has index 2. It is shown and filled even when OK is
            // pressed on another page, so that an unwritten row is due to the page shown and not
            // to empty fields.
            sheet->SetActivePage(2);
            uitest::Ctrl<QLineEdit>(sheet->Page(2), clientui::IDC_RTSP_NAME)->setText(QString::fromStdString(name));
            uitest::Ctrl<QLineEdit>(sheet->Page(2), clientui::IDC_RTSP_PRIMARY)->setText(QString::fromStdString(primary));
            sheet->SetActivePage(okOnPage);
            // When a page refuses its input the sheet stays open after accept. The reject then
            // closes it, as OnAddDevice would otherwise not return.
            sheet->accept();
            if (sheet->isVisible())
                sheet->reject();
        });
        list_->OnAddDevice();
    }
    int CameraCount() { return atoi(Scalar("SELECT count(*) FROM orvserver.qmipc").c_str()); }
    void SelectAll()
    {
        for (int row = 0; row < list_->List()->GetItemCount(); row++)
            list_->List()->SetItemSelected(row, true);
    }
    // A camera of the test camera with a row in each of the other five tables.
    int AddCamera(int id, const std::string &name)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns int. The rows go straight to the database, so deskhub has to be
        // told of them by the caller.
        EXPECT_EQ(0, AddHubCamera(*db_, *camera_, id, name, "h264main", 0));
        std::string s = std::to_string(id);
        for (const char *t : kOtherTables)
            EXPECT_EQ(0, db_->Sql(std::string("INSERT INTO orvserver.") + t + " (MIPCID) VALUES (" + s + ")"));
        return id;
    }
    // One row in qmipc plus one in each of the five other tables makes 6 for a camera from
    // AddCamera, and 0 once it is wholly deleted. A value in between means a partial delete.
    int RowsOf(int id)
    {
        int n = atoi(Scalar("SELECT count(*) FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(id)).c_str());
        for (const char *t : kOtherTables)
            n += atoi(Scalar(std::string("SELECT count(*) FROM orvserver.") + t + " WHERE MIPCID = " +
                             std::to_string(id))
                          .c_str());
        return n;
    }
    // Rows without the table definitions, as one text. Comparing two dumps shows a change in any
    // column, which a row count would miss.
    std::string DumpCameraTables()
    {
        std::vector<std::string> what = {"--no-create-info", "orvserver", "qmipc"};
        what.insert(what.end(), std::begin(kOtherTables), std::end(kOtherTables));
        return db_->Dump(what);
    }

    int serverId_ = 0;
    std::unique_ptr<CDeviceManageDlg> list_;
    // answers maps a question's number to the reply given, shown collects the numbers of the boxes
    // and texts their wording. Cases clear it before a step whose boxes they compare exactly.
    uitest::Boxes boxes_;
    static testcam::TestCamera *camera_;
    static e2e::DeskhubProcess *hub_;
    static testsupport::TempDir *storage_;
    static std::string error_;
};
testcam::TestCamera *CameraListE2E::camera_ = nullptr;
e2e::DeskhubProcess *CameraListE2E::hub_ = nullptr;
testsupport::TempDir *CameraListE2E::storage_ = nullptr;
std::string CameraListE2E::error_;

// The steps build on one another: the single row added at the start is refused a double, dressed
// up as an ONVIF camera, guarded by the rights and edited at the end. Queries without a WHERE rely
// on it being the only row.
TEST_F(CameraListE2E, AnRtspSourceIsAddedRelayedRefusedTwiceAndEditedIntoAPlainSource)
{
    // OK while another page is shown: the RTSP page writes nothing.
    AddThroughSheet("gate", camera_->Url("h264main"), 0);
    EXPECT_EQ(0, CameraCount());
    AddThroughSheet("gate", camera_->Url("h264main"));
    ASSERT_EQ(1, CameraCount()) << testing::PrintToString(boxes_.shown);
    const int id = atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc").c_str());
    // CONCAT_WS leaves out NULL but keeps an empty string, so the bar at the end shows that
    // MRTSPURL2 is '' and not NULL.
    EXPECT_EQ("0|RTSP Server|", Scalar("SELECT CONCAT_WS('|', MIPCType, MCompany, MRTSPURL2) FROM orvserver.qmipc"));
    ASSERT_EQ(1, list_->List()->GetItemCount());
    EXPECT_EQ("RTSP Server", list_->List()->GetItemText(0, 3).toStdString());
    EXPECT_TRUE(Relayed(id)) << hub_->Log();

    boxes_.Clear();
    // The URL differs from the first source's, so the refusal can only rest on the name.
    AddThroughSheet("gate", camera_->Url("h264sub"));
    EXPECT_TRUE(boxes_.Saw("900058"));
    // Here the name is new and the address has a scheme but no host, so the refusal rests on the
    // address.
    AddThroughSheet("yard", "rtsp://");
    EXPECT_TRUE(boxes_.Saw("900057"));
    EXPECT_EQ(1, CameraCount());

    // An ONVIF camera's columns, as a source that was one before.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCIP = '10.0.0.7', MOnvifIP = '10.0.0.7', MOnvifPort = 80, "
                          "MHttpPort = 8080, MAlarmOn = 1, MAlarmFromIPC = 1, MRecordOn = 1, MModel = 'M-1'"));
    // Kept to show that the edit does not take the source's number from it; the relay's path
    // depends on that number.
    const std::string index = Scalar("SELECT MIndex FROM orvserver.qmipc");
    // The row was changed behind the list's back, so it has to read it again before the browser
    // step uses the address.
    list_->UpdateDeviceList();
    list_->List()->SetItemSelected(0, true);
    std::vector<QUrl> opened;
    // Records the address in place of opening it, so no browser starts during the test. The true
    // returned reports success to the list.
    list_->openUrl = [&opened](const QUrl &url) {
        opened.push_back(url);
        return true;
    };
    list_->OnBrowseWeb();
    ASSERT_EQ(1u, opened.size());
    // The port is MHttpPort, 8080, and not the ONVIF port 80 that stands in the same row.
    EXPECT_EQ("http://10.0.0.7:8080", opened[0].toString().toStdString());

    // Rights: a viewer account, or one that cannot be read, changes nothing.
    for (const char *account : {"viewer", "missing"}) {
        boxes_.Clear();
        if (std::string(account) == "viewer")
            testsupport::AddUser(*db_, kUser, kPassword, 2);
        else
            db_->Sql(std::string("DELETE FROM orvserver.qmuser WHERE MUsername = '") + kUser + "'");
        // A yes lies ready, so a list that asked before checking the rights would go on to delete.
        // Only 900143 may show up, which puts the refusal before the question.
        boxes_.answers["300006"] = BOX_ANSWER_YES;
        list_->OnDeleteDevice();
        EXPECT_EQ(std::vector<std::string>{"900143"}, boxes_.shown) << account;
        EXPECT_EQ(1, CameraCount()) << account;
    }
    // The edit that follows needs an account with rights again.
    testsupport::AddUser(*db_, kUser, kPassword, 0);
    boxes_.answers.clear();

    uitest::OnNextModal([&](QDialog *dialog) {
        CCameraSheet *sheet = qobject_cast<CCameraSheet *>(dialog);
        ASSERT_NE(nullptr, sheet);
        // The edit sheet holds the RTSP page alone, at index 0, where the add sheet has it at 2.
        EXPECT_EQ(1, sheet->PageCount());
        uitest::Ctrl<QLineEdit>(sheet->Page(0), clientui::IDC_RTSP_NAME)->setText("gate two");
        sheet->accept();
        if (sheet->isVisible())
            sheet->reject();
    });
    list_->OnEditDevice();
    // After the new name come two empty addresses, then 0 for both ports, the two alarm columns
    // and MRecordOn. Model and index keep their old values.
    EXPECT_EQ("gate two|||0|0|0|0|0|RTSP Server|M-1|" + index,
              Scalar("SELECT CONCAT_WS('|', MIPCName, MIPCIP, MOnvifIP, MOnvifPort, MHttpPort, MAlarmOn, "
                     "MAlarmFromIPC, MRecordOn, MCompany, MModel, MIndex) FROM orvserver.qmipc"));
    EXPECT_EQ("gate two", list_->List()->GetItemText(0, 0).toStdString());
}

// The same three cameras are deleted twice: first against a trigger that refuses, then without it.
// The first pass shows that nothing is half done, the second that all goes with a single notice.
TEST_F(CameraListE2E, ThreeCamerasGoInOneTransactionWithOneNoticeAndTheirRelaysEnd)
{
    // AddCamera hands back the id, so it can fill the array of cameras to delete. 14 stays out of
    // it and must survive with all its rows.
    const int ids[] = {AddCamera(11, "one"), AddCamera(12, "two"), AddCamera(13, "three")};
    AddCamera(14, "kept");
    // The rows were inserted past the client, so this message makes deskhub read them. It is sent
    // before the notices are counted and does not disturb the count.
    ASSERT_EQ(0, frame_->Link().SendIpcChangedMsgToServer(serverId_));
    for (int id : ids)
        ASSERT_TRUE(Relayed(id)) << id << hub_->Log();
    // Read before the delete, as the rows that hold the indexes are gone when the relays are asked
    // afterwards.
    std::string indexes[3];
    for (int i = 0; i < 3; i++)
        indexes[i] = Scalar("SELECT MIndex FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(ids[i]));

    // A refusing trigger on the fifth table: nothing of any table goes.
    ASSERT_EQ(0, db_->Sql("CREATE TRIGGER orvserver.refuse_motion_delete BEFORE DELETE ON orvserver.qmmotion "
                          "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kept'"));
    // Taken with the trigger already in place, so that the refused delete is the only thing
    // between the two dumps.
    const std::string before = DumpCameraTables();
    list_->UpdateDeviceList();
    ASSERT_EQ(4, list_->List()->GetItemCount());
    // Rows 0 to 2 are meant to be cameras 11 to 13. The counts after the second delete prove it: 0
    // for these and 6 for camera 14.
    for (int row = 0; row < 3; row++)
        list_->List()->SetItemSelected(row, true);
    boxes_.answers["300006"] = BOX_ANSWER_YES;
    list_->OnDeleteDevice();
    EXPECT_EQ(before, DumpCameraTables());
    ASSERT_FALSE(boxes_.texts.empty());
    // indexOf gives -1 for a text that is not found.
    EXPECT_NE(-1, boxes_.texts.back().indexOf("Nothing was deleted"));
    EXPECT_EQ(4, list_->List()->GetItemCount());
    ASSERT_EQ(0, db_->Sql("DROP TRIGGER orvserver.refuse_motion_delete"));

    // Counted right before the second delete, so notices from the set-up and from the refused
    // attempt are already in it.
    const size_t noticesBefore = Count(HubDebug(), kIpcChanged);
    // Selected anew, so the step does not depend on what the refused delete left selected. The yes
    // to 300006 still stands from the first attempt.
    for (int row = 0; row < 3; row++)
        list_->List()->SetItemSelected(row, true);
    list_->OnDeleteDevice();
    for (int id : ids)
        EXPECT_EQ(0, RowsOf(id)) << id;
    EXPECT_EQ(6, RowsOf(14));
    EXPECT_EQ(1, list_->List()->GetItemCount());
    // A relay does not end at once, so each gets up to 20 s. Any status but 200 counts as ended.
    for (const std::string &index : indexes)
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return testsupport::RtspStatus("DESCRIBE", hub_->rtspPort(), "main" + index, kUser, kPassword) != 200; },
            std::chrono::seconds(20)))
            << index;
    // One notice per camera would add 3 here. The count is taken after the relays ended, by which
    // time deskhub has acted on the delete.
    EXPECT_EQ(noticesBefore + 1, Count(HubDebug(), kIpcChanged));
}

// Four stages on one list: input refused on the spot, a change the camera accepts, one it refuses,
// and one it does not answer in time. In each the pending flag and the wait cursor have to return
// to rest.
TEST_F(CameraListE2E, ANetworkChangeReachesTheCameraAsAPrefixAndEndsAtTheAnswer)
{
    onvifcam::FakeOnvifCamera cam;
    onvifcam::Options o;
    o.user = "admin";
    o.password = "secret";
    ASSERT_TRUE(cam.Start(o)) << cam.error();
    const std::string port = std::to_string(cam.port());
    // Both rows lead to the same fake camera and differ in the stored password: 31 has the right
    // one, 32 does not.
    for (const char *row : {"(31, 'onvif', 'secret')", "(32, 'refuses', 'wrong')"})
        ASSERT_EQ(0, db_->Sql(std::string("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MPassword) VALUES ") + row));
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipc SET MIPCType = 1, MEnable = 0, MIPCIP = '127.0.0.1', "
                          "MOnvifIP = '127.0.0.1', MOnvifPort = " + port + ", MUserName = 'admin', "
                          "MNetMask = '255.255.0.0'"));
    list_->UpdateDeviceList();
    ASSERT_EQ(2, list_->List()->GetItemCount());
    list_->List()->SetItemSelected(0, true);
    EXPECT_EQ("127.0.0.1", list_->AddressEdit()->text().toStdString());
    EXPECT_EQ("255.255.0.0", list_->NetmaskEdit()->text().toStdString());

    // Refused before anything is sent.
    struct Refusal {
        const char *address, *netmask, *gateway, *box;
    };
    const Refusal refusals[] = {
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", "900147"},
        {"0.10.10.10", "255.255.255.0", "192.168.1.1", "900147"},
        {"1.2.3", "255.255.255.0", "192.168.1.1", "900147"},
        {"127.0.0.1", "255.255.255.255", "127.0.0.254", "900148"},
        {"127.0.0.1", "255.0.255.0", "127.0.0.254", "900148"},
        {"127.0.0.1", "255.255.255.0", "1.2.3", "900149"},
    };
    for (const Refusal &r : refusals) {
        boxes_.Clear();
        list_->AddressEdit()->setText(r.address);
        list_->NetmaskEdit()->setText(r.netmask);
        list_->GatewayEdit()->setText(r.gateway);
        list_->OnModifyNetwork();
        // The whole list is compared, so a second box after the first would fail too.
        EXPECT_EQ(std::vector<std::string>{r.box}, boxes_.shown) << r.address << " " << r.netmask << " " << r.gateway;
        EXPECT_FALSE(list_->NetworkPending());
    }
    EXPECT_TRUE(cam.Requests("SetNetworkInterfaces").empty());

    boxes_.Clear();
    list_->AddressEdit()->setText("127.0.0.1");
    list_->NetmaskEdit()->setText("255.255.255.0");
    list_->GatewayEdit()->setText("127.0.0.254");
    uitest::Pump(1100);   // the timer enables Modify
    EXPECT_TRUE(list_->ModifyButton()->isEnabled());
    list_->ModifyButton()->click();
    // The click only starts the change. The answer arrives while events are pumped, which is why
    // the pending state can be seen here.
    EXPECT_TRUE(list_->NetworkPending());
    EXPECT_NE(nullptr, QApplication::overrideCursor());
    ASSERT_TRUE(uitest::PumpUntil([&] { return boxes_.Saw("680008"); }, 15000)) << hub_->Log();
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    std::vector<onvifcam::Request> set = cam.Requests("SetNetworkInterfaces");
    // An ASSERT, since set[0] is read next and must exist.
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("24", set[0].Arg("NetworkInterface/IPv4/Manual/PrefixLength"));
    EXPECT_EQ("127.0.0.1", set[0].Arg("NetworkInterface/IPv4/Manual/Address"));
    // The list reads the server's new netmask at its next tick.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return list_->Camera(0) && std::string(list_->Camera(0)->MNetMask) == "255.255.255.0"; }, 3000));

    // A camera that refuses the server: 680009, and the cursor is back.
    boxes_.Clear();
    // Row 0 is deselected first, so that the change goes to the second camera alone. The address
    // field is not typed, as selecting a camera fills it.
    list_->List()->SetItemSelected(0, false);
    list_->List()->SetItemSelected(1, true);
    list_->NetmaskEdit()->setText("255.255.255.0");
    list_->GatewayEdit()->setText("127.0.0.254");
    list_->OnModifyNetwork();
    ASSERT_TRUE(uitest::PumpUntil([&] { return boxes_.Saw("680009"); }, 15000)) << hub_->Log();
    EXPECT_FALSE(list_->NetworkPending());
    EXPECT_EQ(nullptr, QApplication::overrideCursor());

    // A camera gone silent: the wait ends after 15 s of the list's clock with a message.
    std::chrono::milliseconds ahead(0);
    // The clock reads ahead by reference, so each later assignment moves the list's time forward
    // and the 15 s limit is tested without waiting for it.
    list_->SetClock([&ahead] { return std::chrono::steady_clock::now() + ahead; });
    ASSERT_TRUE(cam.Freeze());
    boxes_.Clear();
    list_->List()->SetItemSelected(1, false);
    list_->List()->SetItemSelected(0, true);
    list_->NetmaskEdit()->setText("255.255.255.0");
    list_->GatewayEdit()->setText("127.0.0.254");
    list_->OnModifyNetwork();
    ASSERT_TRUE(list_->NetworkPending());
    // 14 s ahead plus the 200 ms pumped is still below the limit of 15 s.
    ahead = std::chrono::milliseconds(14000);
    uitest::Pump(200);
    EXPECT_TRUE(list_->NetworkPending());
    // Now 15.1 s, past the limit. The list notices when its events run next, for which it gets up
    // to 2 s.
    ahead = std::chrono::milliseconds(15100);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !list_->NetworkPending(); }, 2000));
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    ASSERT_FALSE(boxes_.texts.empty());
    EXPECT_NE(-1, boxes_.texts.back().indexOf("did not answer"));
    // The late answer is only shown.
    ASSERT_TRUE(cam.Thaw());
    // Either number will do: whether the change went through or failed after the thaw does not
    // matter, only that the answer still reaches the user without bringing the wait cursor back.
    EXPECT_TRUE(uitest::PumpUntil([&] { return boxes_.Saw("680008") || boxes_.Saw("680009"); }, 20000));
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

} // namespace
