// Which of a camera's recordings an export of a span queues, and how each is
// cut, read from a server table on the private MariaDB: four one-minute files
// W X Y Z back to back, another camera's file and a motion file beside them.
#include <string>
#include <vector>

#include "ClientDBTest.h"
#include "RecordExport.h"

using namespace clientcore;

namespace {

class RecordExportPlan : public ClientDBTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the statements below need its database connection.
        ClientDBTest::SetUp();
        Empty({"orvserver.qmrecordfile"});
        // X alone has MType 2, so its place in the results shows that the type does not filter.
        // The file of camera 2 runs from 09:55 to 10:05 and covers the other four, so it would
        // turn up if the camera were ignored. Four backslashes here reach SQL as two and are
        // stored as one.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileID, MFileName, MFilePath, MDuration, "
                              "MStartDate, MStopDate, MIPCID, MType) VALUES "
                              "(11, 'W', 'E:\\\\W.avi', 60, '2024-03-05 10:00:00', '2024-03-05 10:01:00', 1, 4),"
                              "(12, 'X', 'E:\\\\X.avi', 60, '2024-03-05 10:01:00', '2024-03-05 10:02:00', 1, 2),"
                              "(13, 'Y', 'E:\\\\Y.avi', 60, '2024-03-05 10:02:00', '2024-03-05 10:03:00', 1, 4),"
                              "(14, 'Z', 'E:\\\\Z.avi', 60, '2024-03-05 10:03:00', '2024-03-05 10:04:00', 1, 4),"
                              "(15, 'other', 'E:\\\\o.avi', 600, '2024-03-05 09:55:00', '2024-03-05 10:05:00', 2, 4)"));
    }
};

TEST_F(RecordExportPlan, QueuesTheSpansFilesWithTheirCuts)
{
    struct Case {
        const char *what, *start, *end;
        // Cut files come before whole ones: for 10:00:30 to 10:03:30 that is W and Z, then X and
        // Y. A file that merely touches the span is left out, so 10:02:00 to 10:02:00, the end of
        // X and start of Y, queues nothing, while 10:02:20 to 10:02:20 lies within Y and gives a
        // span cut.
        std::vector<std::pair<std::string, int>> queued;   // name, cut kind, in queue order
    } cases[] = {
        {"30 s into W to 30 s into Z", "2024-03-05 10:00:30", "2024-03-05 10:03:30",
         {{"W", DL_CUT_FROM_START}, {"Z", DL_CUT_TO_END}, {"X", DL_CUT_WHOLE}, {"Y", DL_CUT_WHOLE}}},
        {"inside one file", "2024-03-05 10:00:10", "2024-03-05 10:00:50", {{"W", DL_CUT_SPAN}}},
        {"starting at X's start, ending in Y", "2024-03-05 10:01:00", "2024-03-05 10:02:30",
         {{"Y", DL_CUT_TO_END}, {"X", DL_CUT_WHOLE}}},
        {"starting at X's start, ending in X", "2024-03-05 10:01:00", "2024-03-05 10:01:30",
         {{"X", DL_CUT_TO_END}}},
        {"exactly X and Y", "2024-03-05 10:01:00", "2024-03-05 10:03:00", {{"X", DL_CUT_WHOLE}, {"Y", DL_CUT_WHOLE}}},
        {"equal moments on a file boundary", "2024-03-05 10:02:00", "2024-03-05 10:02:00", {}},
        {"equal moments inside a file", "2024-03-05 10:02:20", "2024-03-05 10:02:20", {{"Y", DL_CUT_SPAN}}},
        {"before the recordings", "2024-03-05 08:00:00", "2024-03-05 09:00:00", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExportFiles files;
        ASSERT_TRUE(ReadExportFiles(server_, 1, c.start, c.end, &files));
        // Planning works on the rows already read; the 7 is the server id that each item must
        // carry.
        std::vector<RecFileForDL> items = PlanExport(7, c.start, c.end, files);
        std::vector<std::pair<std::string, int>> got;
        for (const RecFileForDL &item : items) {
            got.emplace_back(item.row.MFileName, item.cutKind);
            EXPECT_EQ(item.serverId, 7);
            EXPECT_EQ(item.start, c.start);
            EXPECT_EQ(item.stop, c.end);
            EXPECT_EQ(item.row.MIPCID, 1) << "the queue puts the stamp there, not the plan";
        }
        // Compares the order too, since the queue is worked from the front.
        EXPECT_EQ(got, c.queued);
    }
}

TEST_F(RecordExportPlan, ChecksTheSpanAndTheFolderFirst)
{
    struct Case {
        const char *start, *end, *folder;
        // 0 means accepted. An end one second before the start is refused, equal moments and a
        // full day are not, and an empty folder is refused even though its span is in order.
        int message;
    } cases[] = {
        {"2024-03-05 10:00:01", "2024-03-05 10:00:00", "/b", EXPORT_MSG_SPAN},
        {"2024-03-05 10:00:00", "2024-03-05 10:00:00", "/b", 0},
        {"2024-03-04 23:59:59", "2024-03-05 00:00:00", "", DL_MSG_DIR_ERROR},
        {"2024-03-05 10:00:00", "2024-03-06 10:00:00", "/b", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRecordExport::CheckSpan(c.start, c.end, c.folder), c.message) << c.start << " " << c.end;
}

} // namespace
