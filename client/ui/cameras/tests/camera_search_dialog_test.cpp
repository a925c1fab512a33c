// The camera search dialog step by step on a stepped clock: the result loads
// on its own server's answer (not on the shared flag) and stays in the
// server's table, Stop loads nothing, the row buttons, and OK's cases: no
// row, nothing to add, a row without password, a server that never checks,
// and results matched to rows by the request's key, never by address.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "CDeviceSearchDlg.h"
#include "FrameTest.h"
#include "UiTestSupport.h"

using namespace clientui;
using namespace clientcore;

namespace {

// Holds a dialog whose clock is now_, so its timers advance by Step and not by real waiting. The
// tests play the server: they emit its search answer and update the check requests in the
// database.
class CameraSearchDialog : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested for here before the database is used.
        if (HasFatalFailure())
            return;
        Empty({"orvserver.qmonvifsearch", "orvserver.qmonvifcheck"});
        // The shared flag already says finished before any dialog opens. A dialog that went by the
        // flag would load at once, which the first test rules out.
        db_->Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDeviceSearch', '1')");
        // Nothing answers at the server's port: the test plays its part.
        server_ = Server("hub", testsupport::FreePort());
        Group("G", std::to_string(server_));
        CMainFrame &frame = MakeFrame();
        frame.Start(false);
        ASSERT_EQ(1, frame.InitDBInfo(server_));
        // Requests are stored under this client address, and two tests use it to plant requests
        // that look like this client's own.
        clientIp_ = context_->localIP.Get().toStdString();
        // Three found devices that differ on purpose: the second has another port and no model, so
        // a mixed-up column or row shows in the checks.
        db_->Sql("INSERT INTO orvserver.qmonvifsearch (MOnvifIP, MOnvifPort, MModel, MMac) VALUES "
                 "('10.9.0.1', 80, 'M1', 'AA'), ('10.9.0.2', 8899, '', 'BB'), ('10.9.0.3', 80, 'M3', 'CC')");
        // The third device is already a camera with a stored password. Its row must arrive ticked,
        // and the password must not appear in it.
        db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MIPCIP, MOnvifIP, MOnvifPort, MUserName, "
                 "MPassword, MEnable) VALUES ('known', 1, '10.9.0.3', '10.9.0.3', 80, 'root', 'stored secret', 1)");
    }
    void TearDown() override
    {
        // The dialog holds a reference to the frame, so it goes before the base class tears down.
        dialog_.reset();
        FrameTest::TearDown();
    }
    void Open()
    {
        dialog_ = std::make_unique<CDeviceSearchDlg>(nullptr, *frame_, server_, [this] { return now_; });
        dialog_->show();
    }
    // Moves the clock, delivers pending events and then polls the timers, so an answer that has
    // arrived is seen by the same tick. Use several small steps rather than one long one to give
    // the dialog several ticks.
    void Step(int ms, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            now_ += std::chrono::milliseconds(ms);
            QApplication::processEvents();
            dialog_->PollTimers();
        }
    }
    // Opened, answered and loaded.
    void Loaded()
    {
        Open();
        Step(CAMERA_SEARCH_PROGRESS_MS, 2);
        emit frame_->ServerEvents().deviceSearchFinish(server_);
        // Gives the answer time to reach the dialog; the tick that follows ends the run and loads
        // the list.
        uitest::Pump(30);
        Step(CAMERA_SEARCH_PROGRESS_MS);
        ASSERT_FALSE(dialog_->Run().Running());
        ASSERT_EQ(3, dialog_->List()->rowCount());
    }
    // Looked up by address each time, because the list is sorted and row numbers do not follow the
    // order of the table.
    int Row(const char *ip) { return dialog_->RowOf(ip); }
    SearchDeviceItem *Record(const char *ip) { return dialog_->List()->Record(Row(ip)); }
    bool Ticked(const char *ip) { return dialog_->List()->Ticked(Row(ip)); }
    void Tick(const char *ip, const char *password)
    {
        // A row that is ticked already is left alone, so the helper can also be used to give such
        // a row a new password.
        if (!Ticked(ip))
            dialog_->List()->SetTicked(Row(ip), true);
        Record(ip)->password->setText(password);
    }
    // The dialog's open requests, as the server's check thread sees them.
    std::string Pending()
    {
        // Joins the addresses of the unanswered requests in the order they were made, separated by
        // commas.
        return Scalar("SELECT GROUP_CONCAT(MOnvifIP ORDER BY MCheckID) FROM orvserver.qmonvifcheck WHERE "
                      "MCheckStatus = 0");
    }
    void Answer(const char *ip, int result)
    {
        // Changes open requests alone, so a finished one at the same address keeps its result. The
        // model set here differs from those in the search table, which shows later where a stored
        // model came from.
        db_->Sql("UPDATE orvserver.qmonvifcheck SET MCheckStatus = 1, MCheckResult = " + std::to_string(result) +
                 ", MModel = 'Checked' WHERE MCheckStatus = 0 AND MOnvifIP = " + testsupport::Quote(ip));
    }
    void WaitOut()
    {
        // The bound makes a dialog that never finishes fail the test instead of hanging it.
        for (int i = 0; i < 2000 && dialog_->Adding(); i++)
            Step(CAMERA_SEARCH_ADD_POLL_MS);
        ASSERT_FALSE(dialog_->Adding());
    }

    int server_ = 0;
    std::string clientIp_;
    // Starts at the real time and from then on moves only in Step.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::unique_ptr<CDeviceSearchDlg> dialog_;
    uitest::Boxes boxes_;
};

TEST_F(CameraSearchDialog, TheResultLoadsOnTheServersAnswerAndStaysInItsTable)
{
    Open();
    EXPECT_FALSE(dialog_->OkButton()->isEnabled());
    EXPECT_FALSE(dialog_->StopButton()->isEnabled());
    Step(CAMERA_SEARCH_PROGRESS_MS, 4);
    EXPECT_EQ(dialog_->ProgressBar()->value(), 15);
    EXPECT_TRUE(dialog_->StopButton()->isEnabled()) << "from 20";
    EXPECT_EQ(dialog_->List()->rowCount(), 0) << "the shared flag is another search's as well";
    EXPECT_TRUE(dialog_->Run().Running());
    // Another server's answer never reaches this dialog; its own ends the run.
    emit frame_->ServerEvents().deviceSearchFinish(server_ + 100);
    uitest::Pump(30);
    // A full tick after the foreign answer: the run must still be going, so the answer was ignored
    // and not merely late.
    Step(CAMERA_SEARCH_PROGRESS_MS);
    EXPECT_TRUE(dialog_->Run().Running());
    emit frame_->ServerEvents().deviceSearchFinish(server_);
    uitest::Pump(30);
    Step(CAMERA_SEARCH_PROGRESS_MS);
    ASSERT_FALSE(dialog_->Run().Running());
    EXPECT_EQ(dialog_->ProgressBar()->value(), 100);
    EXPECT_TRUE(dialog_->OkButton()->isEnabled());
    EXPECT_EQ(dialog_->StopButton()->text(), "Rescan");
    ASSERT_EQ(dialog_->List()->rowCount(), 3);
    // The existing camera was inserted last but is listed first; the two new ones follow in their
    // table order.
    EXPECT_EQ(Row("10.9.0.3"), 0) << "the ticked camera first";
    EXPECT_EQ(Row("10.9.0.1"), 1);
    EXPECT_EQ(Row("10.9.0.2"), 2);
    EXPECT_EQ(dialog_->List()->item(Row("10.9.0.2"), 2)->text(), "8899");
    EXPECT_EQ(dialog_->List()->item(Row("10.9.0.2"), 5)->text(), "BB");
    EXPECT_EQ(dialog_->List()->item(Row("10.9.0.1"), 6)->text(), "M1");
    EXPECT_EQ(Record("10.9.0.3")->user->currentText(), "root");
    EXPECT_EQ(Record("10.9.0.3")->password->text(), "") << "the stored password is not shown";
    EXPECT_EQ(dialog_->CountersText(), "Total Camera(s):3   Added Camera(s):1");
    // Loading reads the results without deleting them, and the flag keeps the value set in SetUp.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmonvifsearch"), "3");
    EXPECT_EQ(Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName = 'MDeviceSearch'"), "1");
}

TEST_F(CameraSearchDialog, StopLoadsNothingAndAnUnansweredRunEndsAfterSeventyTicks)
{
    Open();
    Step(CAMERA_SEARCH_PROGRESS_MS, 4);
    dialog_->OnStopOrRescan();
    EXPECT_FALSE(dialog_->Run().Running());
    // An answer that arrives after Stop; three more ticks give the dialog the chance to load it by
    // mistake.
    emit frame_->ServerEvents().deviceSearchFinish(server_);
    Step(CAMERA_SEARCH_PROGRESS_MS, 3);
    EXPECT_EQ(dialog_->List()->rowCount(), 0) << "a result after Stop is not loaded";
    // With the list empty the row buttons stay off.
    Step(CAMERA_SEARCH_BUTTONS_MS);
    EXPECT_FALSE(uitest::Ctrl<QPushButton>(dialog_.get(), IDC_DEVSEARCH_SELECT_ALL)->isEnabled());
    EXPECT_FALSE(uitest::Ctrl<QPushButton>(dialog_.get(), IDC_DEVSEARCH_SET_PASSWORD)->isEnabled());
    // The same handler now starts a new run, as the first one has been stopped.
    dialog_->OnStopOrRescan();
    EXPECT_TRUE(dialog_->Run().Running());
    // One tick short of the limit the run goes on, and the next tick ends it. No answer was given
    // to this run, yet the list is filled from the search table.
    Step(CAMERA_SEARCH_PROGRESS_MS, CAMERA_SEARCH_TICK_LIMIT - 1);
    EXPECT_TRUE(dialog_->Run().Running());
    Step(CAMERA_SEARCH_PROGRESS_MS);
    EXPECT_FALSE(dialog_->Run().Running());
    EXPECT_EQ(dialog_->List()->rowCount(), 3) << "what the table holds";
}

TEST_F(CameraSearchDialog, TheRowButtonsLeaveExistingCamerasAlone)
{
    Loaded();
    // The rows were sorted: their controls outlive the rows taken out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char *ip : {"10.9.0.1", "10.9.0.2", "10.9.0.3"}) {
        ASSERT_TRUE(Record(ip)->user && Record(ip)->password) << ip;
        // The record must point to the very field the cell shows, or a password typed into the row
        // would not be the one read at OK.
        EXPECT_EQ(dialog_->List()->cellWidget(Row(ip), 4)->findChild<QLineEdit *>(), Record(ip)->password.data());
    }
    dialog_->OnSelectAll();
    for (const char *ip : {"10.9.0.1", "10.9.0.2", "10.9.0.3"})
        EXPECT_TRUE(Ticked(ip)) << ip;
    // Clearing unticks the two new rows and leaves the existing camera ticked.
    dialog_->OnClearAll();
    EXPECT_FALSE(Ticked("10.9.0.1"));
    EXPECT_FALSE(Ticked("10.9.0.2"));
    EXPECT_TRUE(Ticked("10.9.0.3"));
    EXPECT_EQ(dialog_->List()->item(Row("10.9.0.3"), 0)->text(), "1");
    dialog_->OnDblclkList(Row("10.9.0.3"));
    EXPECT_TRUE(Ticked("10.9.0.3"));
    dialog_->OnDblclkList(Row("10.9.0.1"));
    EXPECT_TRUE(Ticked("10.9.0.1"));
    // Column 0 shows the tick and not a row number: two different rows hold "1" here.
    EXPECT_EQ(dialog_->List()->item(Row("10.9.0.1"), 0)->text(), "1");

    // With an empty password field the click brings a message and changes no row.
    dialog_->OnSetPassword();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"400002"}));
    dialog_->PasswordField()->setText("all of them");
    // Now the password goes to the ticked new row alone, not to the unticked one or the existing
    // camera.
    dialog_->OnSetPassword();
    EXPECT_EQ(Record("10.9.0.1")->password->text(), "all of them");
    EXPECT_EQ(Record("10.9.0.2")->password->text(), "") << "not ticked";
    EXPECT_EQ(Record("10.9.0.3")->password->text(), "") << "an existing camera";
}

TEST_F(CameraSearchDialog, OkWithoutAnythingToCheck)
{
    struct Case {
        const char *what;
        std::vector<const char *> ticked;   // with an empty password
        std::vector<std::string> boxes;
        int result;                         // the dialog's, 0 while open
    } cases[] = {
        {"no new row ticked", {}, {"300011"}, 0},
        {"every row a camera already", {"10.9.0.1", "10.9.0.2"}, {}, QDialog::Accepted},
        {"a ticked row without its password", {"10.9.0.2"}, {"400000"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Added before the dialog loads, so that both remaining devices match cameras and OK has
        // nothing to add. It then closes without a message.
        if (std::string(c.what) == "every row a camera already")
            db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MIPCIP, MOnvifPort, MEnable) VALUES "
                     "('a', 1, '10.9.0.1', 80, 1), ('b', 1, '10.9.0.2', 8899, 1)");
        // Each case opens a new dialog in place of the last one, so ticks and results do not carry
        // over.
        Loaded();
        for (const char *ip : c.ticked)
            Tick(ip, "");
        boxes_.Clear();
        dialog_->OnOK();
        WaitOut();
        EXPECT_EQ(boxes_.shown, c.boxes);
        EXPECT_EQ(dialog_->result(), c.result);
        // In none of the cases may OK leave a check request behind.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmonvifcheck"), "0");
        // Without this the next case would find the second device to be a camera and would not ask
        // for its password.
        db_->Sql("DELETE FROM orvserver.qmipc WHERE MIPCName IN ('a', 'b')");
    }
}

TEST_F(CameraSearchDialog, AServerThatNeverChecksEndsTheWaitAfterItsBudget)
{
    // An earlier request of this client that is not this dialog's.
    db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MCheckStatus, MCheckResult) "
             "VALUES (" + testsupport::Quote(clientIp_) + ", '10.9.0.9', 80, 0, 0)");
    Loaded();
    Tick("10.9.0.1", "pw");
    dialog_->OnOK();
    EXPECT_TRUE(dialog_->Adding());
    // The whole dialog is disabled while it waits, so the rows cannot change under the requests in
    // progress.
    EXPECT_FALSE(dialog_->isEnabled());
    EXPECT_EQ(Pending(), "10.9.0.9,10.9.0.1");
    // With a budget of 240 polls, 239 leave the dialog waiting; the two steps after that bring it
    // to 241, past the end.
    Step(CAMERA_SEARCH_ADD_POLL_MS, CAMERA_SEARCH_FIRST_POLLS - 1);
    EXPECT_TRUE(dialog_->Adding()) << "239 polls";
    Step(CAMERA_SEARCH_ADD_POLL_MS, 2);
    EXPECT_FALSE(dialog_->Adding());
    EXPECT_TRUE(dialog_->isEnabled());
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"400000"}));
    // Giving up deletes the dialog's request but leaves the planted one, although both carry the
    // same client address.
    EXPECT_EQ(Pending(), "10.9.0.9") << "only the dialog's own request goes";
    // State 0 leaves the row as not added.
    EXPECT_EQ(Record("10.9.0.1")->state, 0);
}

TEST_F(CameraSearchDialog, ResultsReachTheirOwnRowsOnly)
{
    // An accepted request of this client left from an interrupted add, at the
    // address of a row this add also ticks.
    db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, MPassword, MModel, "
             "MCheckStatus, MCheckResult) VALUES (" + testsupport::Quote(clientIp_) +
             ", '10.9.0.2', 8899, 'admin', 'old', 'Old', 1, 1)");
    Loaded();
    Tick("10.9.0.1", "right");
    Tick("10.9.0.2", "wrong");
    dialog_->OnOK();
    ASSERT_EQ(Pending(), "10.9.0.1,10.9.0.2");
    // The test sets no user, so "admin" is what a new row offers. The model is copied from the
    // search result and is therefore empty for the second device.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(MUsername, ':', MPassword, ':', MModel) ORDER BY MCheckID) FROM "
                     "orvserver.qmonvifcheck WHERE MCheckStatus = 0"),
              "admin:right:M1,admin:wrong:");
    // Polls before any answer, which must not take the planted, accepted request for the second
    // row's result.
    Step(CAMERA_SEARCH_ADD_POLL_MS, 3);
    Answer("10.9.0.1", 1);
    Step(CAMERA_SEARCH_ADD_POLL_MS, 3);
    EXPECT_TRUE(dialog_->Adding()) << "one still unchecked";
    // Each row takes its result as it comes, without waiting for the others.
    EXPECT_EQ(Record("10.9.0.1")->state, 1);
    Answer("10.9.0.2", -1);
    WaitOut();
    EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"400000"}));
    std::string cameras;
    db_->Sql("SELECT MIPCName, MIPCType, MOnvifPort, MUserName, MPassword, MModel FROM orvserver.qmipc "
             "ORDER BY MIPCID", &cameras);
    // The new camera is named after its address and has the model from the check, "Checked", not
    // "M1" from the search. The camera that was there before is unchanged.
    EXPECT_EQ(cameras, "known\t1\t80\troot\tstored secret\t\n10.9.0.1\t1\t80\tadmin\tright\tChecked\n");
    EXPECT_EQ(Record("10.9.0.2")->state, 0) << "refused: the leftover at its address is not its result";
    EXPECT_TRUE(Record("10.9.0.2")->password->isEnabled());
    // Both of the dialog's requests are gone, the accepted and the refused one; the password left
    // belongs to the planted request.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(MPassword) FROM orvserver.qmonvifcheck"), "old");
    // The count of 2 is the camera from SetUp and the one just added.
    EXPECT_EQ(dialog_->CountersText(), "Total Camera(s):3   Added Camera(s):2");

    // The refused row again with its right password: closed with OK.
    Tick("10.9.0.2", "right");
    boxes_.Clear();
    dialog_->OnOK();
    // Answered before the first poll, so the wait can end without using up its budget.
    Answer("10.9.0.2", 1);
    WaitOut();
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    // Exactly one camera: neither the refused attempt nor the planted request has added another.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIPCName = '10.9.0.2'"), "1");
}

} // namespace
