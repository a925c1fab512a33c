// The walks over the recording index tell a read that failed from the end of
// the rows by the read itself, also when the database answers right after
// (as it does once a stall is over): a failure taken for the end would end a
// deletion pass early or index a day's recordings a second time.
#include <atomic>
#include <functional>

#include "DBLayer.h"
#include "RecordIndex.h"
#include "camera_test_support.h"

namespace {

class RecordIndexReads : public CameraDbTest {};

TEST_F(RecordIndexReads, AFailedReadIsNeverTheEndOfTheRows)
{
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MStartDate, MIPCID) "
                          "VALUES (1, 'a', 'E:\\\\a', '2026-01-05 10:00:00', 1), "
                          "(1, 'b', 'E:\\\\b', '2026-01-05 11:00:00', 1), "
                          "(0, 'c', 'E:\\\\c', '2026-01-05 11:30:00', 1)"));
    typedef std::vector<RecordFileDBInfo> Rows;
    const struct {
        const char *what;
        std::function<int(Rows *)> read;
        size_t rows;
    } cases[] = {
        {"every row after a key", [](Rows *r) { return camera::ReadRecordRowsAfter(0, 10, r); }, 3},
        {"no row after the last key", [](Rows *r) { return camera::ReadRecordRowsAfter(1000, 10, r); }, 0},
        {"video rows started by a time", [](Rows *r) {
             return camera::ReadVideoRowsAtOrBefore("2026-01-05 12:00:00", 0, 10, r);
         }, 2},
        {"no video row that early", [](Rows *r) {
             return camera::ReadVideoRowsAtOrBefore("2026-01-04 00:00:00", 0, 10, r);
         }, 0},
        {"a camera's day", [](Rows *r) { return camera::ReadVideoRowsOfDay(1, "2026-01-05", r); }, 2},
        {"another camera's day", [](Rows *r) { return camera::ReadVideoRowsOfDay(2, "2026-01-05", r); }, 0},
    };
    static std::atomic<bool> outOfMemory;
    dblayer::RowAllocator previous =
        dblayer::SetRowAllocator([](size_t size) -> void * { return outOfMemory ? nullptr : cv_malloc(size); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows(1);
        outOfMemory = false;
        EXPECT_EQ(0, c.read(&rows));
        EXPECT_EQ(c.rows, rows.size());
        // The rows cannot be kept: a failure wherever there were rows to read,
        // while the database goes on answering.
        outOfMemory = true;
        rows.resize(1);
        EXPECT_EQ(c.rows ? -1 : 0, c.read(&rows));
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(camera::DatabaseAnswers());
    }
    outOfMemory = false;
    dblayer::SetRowAllocator(previous);
}

} // namespace
