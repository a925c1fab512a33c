// What the log viewers show and export: action and object texts by viewer,
// the search span, the listed cells, and a CSV file that a spreadsheet and
// Python's csv read back as the list, whatever a name holds.
#include <gtest/gtest.h>

#include "LogViewRows.h"
#include "TestSupport.h"

using namespace clientcore;

namespace {

// Checks the texts that the log viewers show and export, from event wording and listed cells to
// the search span and CSV quoting. The helper here builds a record with a fixed user, date and
// time, so a test varies only action, object and detail. The last test writes a real file, lets
// Python's csv module parse it and compares the result with the source rows, so the quoting is
// judged by an independent reader.
LogInfo Row(int action, int object, const char *detail)
{
    LogInfo r = {};
    r.MFun = action;
    r.MObject = object;
    snprintf(r.MDetail, sizeof r.MDetail, "%s", detail);
    snprintf(r.MUsername, sizeof r.MUsername, "%s", "admin");
    snprintf(r.MLogDate, sizeof r.MLogDate, "%s", "2024-03-05");
    snprintf(r.MLogTime, sizeof r.MLogTime, "%s", "08:09:10");
    return r;
}

TEST(LogViewRows, EventTextsByViewer)
{
    // The same numbers read differently by viewer: action 0 with object 0 names the object for
    // Server but not for Client. Action 18 has no text for Client, yet the separator and the
    // object remain, while object 9 for Server drops both.
    struct Case {
        int action;
        int object;
        LogViewer viewer;
        const char *expected;
    } cases[] = {
        {12, 1, LogViewer::Client, "PTZ Control : Camera"},
        {0, 0, LogViewer::Server, "Login : User Information"},
        {0, 0, LogViewer::Client, "Login"},
        {0, -1, LogViewer::Server, "Login"},
        {11, 6, LogViewer::Client, "Modify : Password"},
        {17, 8, LogViewer::Server, "Server port changed : Motion Alarm"},
        {18, 1, LogViewer::Client, " : Camera"},
        {3, 9, LogViewer::Server, "Disconnect"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString(c.expected), GetEventText(c.action, c.object, c.viewer)) << c.action << "/" << c.object;
    EXPECT_EQ(QString(), LogActionText(-1));
}

TEST(LogViewRows, TheListedCells)
{
    QStringList cells = LogListRow(Row(12, 1, "Door"), 3, LogViewer::Client);
    // The index is the argument 3, not part of the record. The action text stands alone in the
    // fourth cell and returns in the fifth with the object and the bracketed detail.
    EXPECT_EQ((QStringList{"3", "2024-03-05 08:09:10", "admin", "PTZ Control", "PTZ Control : Camera(Door)"}), cells);
    EXPECT_EQ(QString("Login"), LogListRow(Row(0, -1, ""), 1, LogViewer::Client)[4]) << "no detail, no brackets";
}

TEST(LogViewRows, TheSpanIncludesBothEnds)
{
    QDate day(2024, 3, 5);
    EXPECT_TRUE(LogSpanValid(day, QTime(12, 0, 0), day, QTime(12, 0, 0)));
    EXPECT_FALSE(LogSpanValid(day, QTime(12, 0, 0), day, QTime(11, 59, 59)));
    // Date and time count as one moment: 01:00 is an earlier clock time than 23:00, but it lies on
    // the next day.
    EXPECT_TRUE(LogSpanValid(day, QTime(23, 0, 0), day.addDays(1), QTime(1, 0, 0)));
    EXPECT_FALSE(LogSpanValid(day.addDays(1), QTime(0, 0, 0), day, QTime(23, 59, 59)));
    EXPECT_EQ(QString("2024-03-05 00:00:00"), LogSpanText(day, QTime(0, 0, 0)));
}

TEST(LogViewRows, CsvFieldsAreQuotedNeverCutAndNeverAFormula)
{
    // Every field is quoted and inner quotes are doubled. A leading =, +, - or @ gets an
    // apostrophe, so that a spreadsheet takes the cell as text; "a=b" gets none because the sign
    // is not first.
    struct Case {
        const char *text;
        const char *field;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a,b", "\"a,b\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"a=b", "\"a=b\""},
        {"it's \\", "\"it's \\\""},
        {"", "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.field, CsvField(QString::fromUtf8(c.text))) << c.text;
    std::string longName(100, 'x');
    EXPECT_EQ("\"" + longName + "\"", CsvField(QString::fromStdString(longName)));
    EXPECT_EQ("\"Kamera \xc3\xa4\xe6\x91\x84\"", CsvField(QString::fromUtf8("Kamera \xc3\xa4\xe6\x91\x84")));
}

TEST(LogViewRows, PythonReadsTheExportAsTheList)
{
    testsupport::TempDir dir("csv");
    QStringList header = {"Index", "Datetime", "User", "Event/Alarm", "Detail"};
    std::vector<QStringList> rows = {
        {"1", "2024-03-05 08:09:10", "admin", "Login", "Login"},
        {"2", "2024-03-05 08:10:00", "o'neil \"the, cam\"", "Add", QString("Add : Server(") + QString(90, 'n') + ")"},
        {"3", "2024-03-05 08:11:00", "=cmd|' /C calc'!A0", "Delete", "two\nlines"},
        {"4", "2024-03-05 08:12:00", QString::fromUtf8("\xe6\x91\x84\xe5\x83\x8f"), "Lock", "-x"},
    };
    std::string path = dir.path() + "/log.csv";
    QString error;
    ASSERT_TRUE(WriteCsvFile(QString::fromStdString(path), header, rows, &error)) << error.toStdString();
    // newline='' hands line breaks inside a field to the csv reader unchanged, and utf-8-sig drops
    // a byte order mark if the file starts with one.
    std::string script =
        "import csv,json,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n";
    std::string out;
    ASSERT_EQ(0, testsupport::RunCommand({"/usr/bin/python3", "-c", script, path}, &out));
    QStringList expected;
    // Builds the JSON text expected for one row. It works on copies of the cells, so the source
    // rows stay as they are.
    auto json = [](const QStringList &cells) {
        QStringList quoted;
        for (QString c : cells) {
            // The apostrophe is part of the cell as Python reads it, so it is expected here too.
            // The empty check comes first because c[0] needs a character.
            if (!c.isEmpty() && QString("=+-@").contains(c[0]))
                c.prepend('\'');
            // Backslashes are doubled first; done later, the ones added before quotes and for line
            // breaks would be doubled too.
            c.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n");
            quoted << "\"" + c + "\"";
        }
        return "[" + quoted.join(", ") + "]";
    };
    expected << json(header);
    for (const QStringList &r : rows)
        expected << json(r);
    QString wanted = "[" + expected.join(", ") + "]";
    QString got = QString::fromUtf8(out.c_str()).trimmed();
    // json.dumps writes non-ASCII as \u escapes; compare through Python's own decoding instead.
    std::string check;
    ASSERT_EQ(0, testsupport::RunCommand({"/usr/bin/python3", "-c",
                                          "import json,sys\nprint(json.loads(sys.argv[1]) == json.loads(sys.argv[2]))",
                                          got.toStdString(), wanted.toStdString()},
                                         &check))
        << got.toStdString();
    EXPECT_EQ("True", QString::fromStdString(check).trimmed().toStdString()) << got.toStdString() << "\n"
                                                                             << wanted.toStdString();
    // The folder does not exist and must not be created: the write fails and leaves a text in
    // error.
    EXPECT_FALSE(WriteCsvFile(QString::fromStdString(dir.path() + "/missing/log.csv"), header, rows, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
