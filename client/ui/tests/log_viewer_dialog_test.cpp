// Both log viewers on real tables: the client's own over orvclient.qmlog and
// a server's over that server's orvserver.qmlog, reached as the frame reaches
// it. Each case runs once per viewer: the span includes both ends, a start
// after the end is refused, chosen rows go with their table rows (and a row
// whose delete fails stays listed and is said), and the export reads back in
// Python's csv as the list, whatever the names hold.
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeEdit>

#include "CCMSLogManageDlg.h"
#include "CLogManageDlg.h"
#include "CLogViewPanel.h"
#include "CReportCtrl.h"
#include "ShellHooks.h"
#include "UiTestSupport.h"

using namespace clientui;

namespace {

// Runs the same cases against two log viewers by naming, for each, the table it reads. The fixture
// opens the dialog that fits the parameter and keeps its CLogViewPanel, and from then on the cases
// work on that panel alone. They insert rows with AddLog, set the span, call Search, Delete or
// Export, and compare the list with the table through Column and TableRows. The list follows the
// table only when the panel is told to act, so a Search has to come between inserting rows and
// looking at the list.
struct Viewer {
    const char *name;
    const char *table;   // the qmlog the viewer reads
};

// The name selects the dialog in SetUp and also ends the test's name, so it may hold only letters,
// digits and underscores.
const Viewer kViewers[] = {{"client", "orvclient.qmlog"}, {"server", "orvserver.qmlog"}};

// Owns one of the two dialogs per run, chosen by the parameter, while the other pointer stays
// null. The helpers build their SQL from the parameter's table, so a case never needs to know
// which viewer it tests.
class LogViewers : public uitest::ClientContextTest, public ::testing::WithParamInterface<Viewer> {
protected:
    void SetUp() override
    {
        ClientContextTest::SetUp();
        // Rows left by an earlier case would upset the exact counts and lists compared below.
        ASSERT_EQ(0, db_->Truncate({"orvclient.qmnvr", "orvserver.qmlog"}));
        if (std::string(GetParam().name) == "client") {
            client_.reset(new CCMSLogManageDlg);
            panel_ = client_->Panel();
            client_->show();
        } else {
            server_.reset(new CLogManageDlg(AddServerRowForLogs()));
            panel_ = server_->Panel();
            server_->show();
        }
        uitest::Pump();
    }
    void TearDown() override
    {
        // The trigger is dropped here and not in the case that creates it, so it also goes when
        // that case stops at a failed assertion. IF EXISTS covers the cases that never make one.
        db_->Sql(std::string("DROP TRIGGER IF EXISTS ") + Schema() + ".qmlog_refuse");
        // The dialogs are destroyed before the base class is torn down. Left to the member
        // destructors, they would go only after TearDown.
        client_.reset();
        server_.reset();
        ClientContextTest::TearDown();
    }
    int AddServerRowForLogs() { return uitest::AddServerRow("hub", "admin"); }
    std::string Schema() const
    {
        // "orvserver.qmlog" gives "orvserver". MySQL requires a trigger to be in the same schema
        // as its table.
        std::string table = GetParam().table;
        return table.substr(0, table.find('.'));
    }
    // Adds one row and returns its id, read back as the highest in the table. That holds because
    // ids grow and nothing else inserts meanwhile. User and detail are quoted, so they may hold
    // any text, while date and time go in as they are.
    int AddLog(const std::string &date, const std::string &time, const std::string &user, int action = 0,
               const std::string &detail = "")
    {
        db_->Sql(std::string("INSERT INTO ") + GetParam().table +
                 " (MLogType, MFun, MObject, MDetail, MUsername, MLogDate, MLogTime) VALUES (0, " +
                 std::to_string(action) + ", 1, " + testsupport::Quote(detail) + ", " + testsupport::Quote(user) +
                 ", '" + date + "', '" + time + "')");
        return atoi(Scalar(std::string("SELECT MAX(MLogID) FROM ") + GetParam().table).c_str());
    }
    // Sets the four edits only. The list does not change until Search is called.
    void SetSpan(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime)
    {
        panel_->StartDate()->setDate(startDate);
        panel_->StartTime()->setTime(startTime);
        panel_->EndDate()->setDate(endDate);
        panel_->EndTime()->setTime(endTime);
    }
    // Column c of every listed row.
    std::vector<std::string> Column(int c)
    {
        std::vector<std::string> cells;
        for (int r = 0; r < panel_->List()->GetItemCount(); r++)
            cells.push_back(panel_->List()->GetItemText(r, c).toStdString());
        return cells;
    }
    // Counts in the database and not in the list, so a case can tell a deleted row from one that
    // merely left the list.
    int TableRows() { return atoi(Scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().table).c_str()); }
    // Six rows of one day, 10:00:00 to 10:00:05, named u1 to u6.
    void SixRows()
    {
        // Time and name are offset by one: i = 1 gives 10:00:01 and u2, which is list row 1. The
        // single digit for the seconds allows ten rows at most.
        for (int i = 0; i < 6; i++)
            AddLog("2024-03-05", "10:00:0" + std::to_string(i), "u" + std::to_string(i + 1));
        SetSpan(QDate(2024, 3, 5), QTime(10, 0, 0), QDate(2024, 3, 5), QTime(10, 0, 5));
        panel_->Search();
        ASSERT_EQ(6, panel_->List()->GetItemCount());
    }
    std::unique_ptr<CCMSLogManageDlg> client_;
    std::unique_ptr<CLogManageDlg> server_;
    // Belongs to whichever dialog is open and is valid only as long as that dialog exists.
    CLogViewPanel *panel_ = nullptr;
    uitest::TestServerAccess access_;
};

TEST_P(LogViewers, TheSpanIncludesBothEndsAndAStartAfterTheEndIsRefused)
{
    // Date and time must be compared as one moment. "inside" at 09:00 is later in the day than the
    // end's 08:00 but falls on the day before it, so testing the time alone against the end would
    // lose it. "last" lies exactly on the end and "after" one second past it.
    AddLog("2024-03-04", "23:59:59", "before");
    AddLog("2024-03-05", "08:00:00", "first");
    AddLog("2024-03-05", "09:00:00", "inside");
    AddLog("2024-03-06", "08:00:00", "last");
    AddLog("2024-03-06", "08:00:01", "after");
    SetSpan(QDate(2024, 3, 5), QTime(8, 0, 0), QDate(2024, 3, 6), QTime(8, 0, 0));
    panel_->Search();
    EXPECT_EQ((std::vector<std::string>{"first", "inside", "last"}), Column(2));
    // Column 0 is the running number, column 1 the date and time joined by a space, and column 2
    // the user.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), Column(0));
    EXPECT_EQ("2024-03-05 08:00:00", Column(1).at(0));

    SetSpan(QDate(2024, 3, 5), QTime(9, 0, 0), QDate(2024, 3, 5), QTime(9, 0, 0));
    panel_->Search();
    EXPECT_EQ((std::vector<std::string>{"inside"}), Column(2)) << "one moment is a span";

    // Forgets earlier boxes, so that the one seen below must come from this search.
    boxes_.Clear();
    // The start is a single second after the end, the smallest span that has to be refused.
    SetSpan(QDate(2024, 3, 5), QTime(9, 0, 1), QDate(2024, 3, 5), QTime(9, 0, 0));
    panel_->Search();
    EXPECT_TRUE(boxes_.Saw("600023"));
    EXPECT_EQ((std::vector<std::string>{"inside"}), Column(2)) << "the list stays as it was";
}

TEST_P(LogViewers, ChosenRowsGoWithTheirTableRowsAndTheRestAreNumberedAgain)
{
    SixRows();
    // List rows count from 0, so rows 1 and 4 are u2 and u5.
    panel_->List()->SetItemSelected(1, true);
    panel_->List()->SetItemSelected(4, true);
    boxes_.answers["610008"] = BOX_ANSWER_NO;
    panel_->Delete();
    EXPECT_EQ(6, TableRows()) << "No deletes nothing";
    EXPECT_EQ(6, panel_->List()->GetItemCount());

    // The rows are not selected again: the selection has to outlast the No for this second Delete
    // to find them.
    boxes_.answers["610008"] = BOX_ANSWER_YES;
    panel_->Delete();
    EXPECT_EQ((std::vector<std::string>{"u1", "u3", "u4", "u6"}), Column(2));
    // The numbers close up to 1 to 4 and do not keep the gaps left by 2 and 5.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4"}), Column(0));
    EXPECT_EQ(4, TableRows());
    EXPECT_EQ("0", Scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().table +
                          " WHERE MUsername IN ('u2', 'u5')"));
    EXPECT_FALSE(boxes_.Saw("680009"));
}

TEST_P(LogViewers, ARowWhoseDeleteFailsStaysListedAndIsSaid)
{
    SixRows();
    // The id is looked up by name, because ids need not start at 1.
    int refused = atoi(
        Scalar(std::string("SELECT MLogID FROM ") + GetParam().table + " WHERE MUsername = 'u2'").c_str());
    // The database refuses that one row's delete.
    ASSERT_EQ(0, db_->Sql(std::string("DELIMITER //\nCREATE TRIGGER ") + Schema() + ".qmlog_refuse BEFORE DELETE ON " +
                          GetParam().table + " FOR EACH ROW BEGIN IF OLD.MLogID = " + std::to_string(refused) +
                          " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END//\nDELIMITER ;"));
    panel_->List()->SetItemSelected(1, true);
    // u5 comes after the refused u2, so its removal shows that one failure does not stop the rest.
    panel_->List()->SetItemSelected(4, true);
    boxes_.answers["610008"] = BOX_ANSWER_YES;
    panel_->Delete();
    EXPECT_TRUE(boxes_.Saw("680009"));
    EXPECT_EQ((std::vector<std::string>{"u1", "u2", "u3", "u4", "u6"}), Column(2));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5"}), Column(0));
    EXPECT_EQ(5, TableRows());
    EXPECT_EQ("1", Scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().table + " WHERE MUsername = 'u2'"));
}

TEST_P(LogViewers, TheExportReadsBackAsTheList)
{
    // Every name is awkward in its own way: quotes with a comma, a formula, a line break inside a
    // cell, a leading plus sign, and text outside ASCII.
    const char *names[] = {"o'neil \"the, cam\"", "=HYPERLINK(\"http://x\")", "two\nlines", "+1", "\xe6\x91\x84"};
    int i = 0;
    // The detail repeats the name behind "d,", which puts the same characters into a second column
    // but with a harmless first letter.
    for (const char *name : names)
        AddLog("2024-03-05", "10:00:0" + std::to_string(i++), name, 1, std::string("d,") + name);
    SetSpan(QDate(2024, 3, 5), QTime(0, 0, 0), QDate(2024, 3, 5), QTime(23, 59, 59));
    panel_->Search();
    ASSERT_EQ(5, panel_->List()->GetItemCount());
    testsupport::TempDir dir("logcsv");
    std::string path = dir.path() + "/log.csv";
    // Hands the panel a path in the temporary folder and checks that it asks for a file to save.
    SetFileChooser([&](bool save, const QString &) {
        EXPECT_TRUE(save);
        return QString::fromStdString(path);
    });
    panel_->Export();
    SetFileChooser(nullptr);
    EXPECT_TRUE(boxes_.Saw("640094"));

    // Opening with newline='' leaves line breaks inside quoted cells to the csv module, and
    // utf-8-sig drops a byte order mark if the file starts with one.
    std::string script = "import csv,json,sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                         "    print(json.dumps(list(csv.reader(f))))\n";
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({"/usr/bin/python3", "-c", script, path}, &out));
    QJsonArray read = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    // Five rows and the header line. A line break wrongly taken as the end of a row would raise
    // the count.
    ASSERT_EQ(6, read.size()) << out;
    CReportCtrl *list = panel_->List();
    for (int r = 0; r <= list->GetItemCount(); r++) {
        QJsonArray row = read[r].toArray();
        ASSERT_EQ(list->GetColumnCount(), row.size()) << r;
        for (int c = 0; c < list->GetColumnCount(); c++) {
            // The expected text starts as what the list shows. The name "+1" then becomes "'+1",
            // while its detail "d,+1" stays as it is.
            QString shown = r == 0 ? list->headerItem()->text(c) : list->GetItemText(r - 1, c);
            QString written = row[c].toString();
            // A text a spreadsheet would run keeps an apostrophe in front.
            if (!shown.isEmpty() && QString("=+-@").contains(shown[0]))
                shown.prepend('\'');
            EXPECT_EQ(shown.toStdString(), written.toStdString()) << "row " << r << " column " << c;
        }
    }
}

// The viewer's name ends each test's name, as in
// BothViewers/LogViewers.TheExportReadsBackAsTheList/client, so a failure shows which viewer it
// concerns.
INSTANTIATE_TEST_SUITE_P(BothViewers, LogViewers, ::testing::ValuesIn(kViewers),
                         [](const ::testing::TestParamInfo<Viewer> &info) { return std::string(info.param.name); });

} // namespace
