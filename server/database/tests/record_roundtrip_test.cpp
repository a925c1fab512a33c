// Every record makes a round trip through its own statements: insert, read
// back field by field, update, delete, with texts that break naive SQL (quotes,
// backslashes, wildcards, accents, CJK, an emoji) and 255-byte values. NULL
// columns leave the caller's field as it was.
#include <stddef.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DBLayer.h"
#include "db_test_support.h"

using namespace dblayer;

namespace {

// Drives cfg_, the layer under test, against a live database, with db_, Scalar and Empty from
// DatabaseTest as the raw SQL side that sets rows up and checks them. A typical test fills a
// record from its table definition, adds it, finds its key, reads it back and compares a range of
// columns by position, both ends included. Position 0 is the key, which the database gives, so
// comparisons of an added record start at 1. Updates are filled with another text and another
// number, and a range that stops short or starts late marks a column the update leaves alone.
// After the delete, a read has to give -1.
class RecordRoundTrip : public DatabaseTest {
protected:
    // Several add calls return 0 rather than the new key, so the key is taken as the highest one
    // in the table. That is right only directly after the add, with keys that grow and no other
    // writer on the table. The schema name is fixed to orvserver; tables of orvclient need their
    // own query.
    int LastKey(const char *table, const char *key)
    {
        return atoi(Scalar(std::string("SELECT max(") + key + ") FROM orvserver." + table).c_str());
    }
    // The result differs from the argument for any input: "plain" gives "it's", anything else
    // gives "plain". An update that silently did nothing therefore shows up as a text mismatch.
    static std::string Other(const std::string &text) { return text == "plain" ? "it's" : "plain"; }
};

TEST_F(RecordRoundTrip, Camera)
{
    // The texts run inside one test, so the trace is what names the failing text, and the table is
    // emptied at the start of a round rather than at its end: a round that stops at a failed
    // ASSERT leaves its row behind.
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmipc"});
        IpcDevInfo in = {}, out = {};
        Fill(kIpcTable, &in, text, 100);
        ASSERT_EQ(0, cfg_.DBAddIpc(&in));
        int id = LastKey("qmipc", "MIPCID");
        ASSERT_EQ(0, cfg_.DBGetIpcByID(id, &out));
        EXPECT_EQ(id, out.MIPCID);
        // The table has 23 columns after the key, and the insert has to store the whole range.
        ExpectSameFields(kIpcTable, &in, &out, 1, 23);

        IpcDevInfo changed = {};
        // Another text and another number (500 after 100) make the new record differ from the
        // stored one, so old values cannot pass for updated ones.
        Fill(kIpcTable, &changed, Other(text), 500);
        ASSERT_EQ(0, cfg_.DBModifyIpc(id, &changed));
        IpcDevInfo again = {};
        ASSERT_EQ(0, cfg_.DBGetIpcByID(id, &again));
        // Stops at 22 because column 23, MIsConnected, is outside the update. The next check
        // expects it to hold the value from the insert.
        ExpectSameFields(kIpcTable, &changed, &again, 1, 22);
        EXPECT_EQ(in.MIsConnected, again.MIsConnected);   // not written by the update

        ASSERT_EQ(0, cfg_.DBDeleteIpcByID(id));
        // A read that finds no row must write nothing into the caller's record. The comparison
        // starts at 0 here, so the key field is covered as well.
        IpcDevInfo untouched = in;
        EXPECT_EQ(-1, cfg_.DBGetIpcByID(id, &untouched));
        ExpectSameFields(kIpcTable, &in, &untouched, 0, 23);
    }
}

TEST_F(RecordRoundTrip, CameraStream)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmipcinfo"});
        IpcStreamInfo in = {}, out = {};
        Fill(kIpcStreamTable, &in, text, 10);
        // Set after Fill, which would overwrite them. The camera and stream type together are what
        // the row is looked up by, so they need known values.
        in.MIPCID = 7;
        in.MStreamType = 1;
        ASSERT_EQ(0, cfg_.DBAddIpcInfo(&in));
        ASSERT_EQ(0, cfg_.DBGetIpcInfoByIpcIDandStreamType(7, 1, &out));
        ExpectSameFields(kIpcStreamTable, &in, &out, 1, 17);

        IpcStreamInfo changed = {};
        Fill(kIpcStreamTable, &changed, Other(text), 40);
        // The row is read again as (7, 1), so the new record has to carry stream type 1 too; the
        // value left by Fill could move the row out of reach of that lookup.
        changed.MStreamType = 1;
        ASSERT_EQ(0, cfg_.DBModifyIpcInfo(7, 1, &changed));
        IpcStreamInfo again = {};
        ASSERT_EQ(0, cfg_.DBGetIpcInfoByIpcIDandStreamType(7, 1, &again));
        // Starts at 2 because column 1 is the camera. The changed record holds whatever Fill put
        // there, while the stored row must keep camera 7, the one named in the call.
        ExpectSameFields(kIpcStreamTable, &changed, &again, 2, 17);
        EXPECT_EQ(7, again.MIPCID);

        // The delete takes the camera alone, without a stream type. The lookup by both values then
        // has to fail.
        ASSERT_EQ(0, cfg_.DBDeleteIpcInfoByIpcID(7));
        EXPECT_EQ(-1, cfg_.DBGetIpcInfoByIpcIDandStreamType(7, 1, &again));
    }
}

TEST_F(RecordRoundTrip, Schedule)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmschedule"});
        ScheduleInfo in = {}, out = {};
        Fill(kScheduleTable, &in, text, 3);
        // This add returns the new key itself, so success is a value above 0, not 0 as with the
        // camera. Testing it against 0 for success would be wrong here.
        int id = cfg_.DBAddSchedule(&in);
        ASSERT_GT(id, 0);
        ASSERT_EQ(0, cfg_.DBGetScheduleByID(id, &out));
        EXPECT_EQ(id, out.MScheduleID);
        ExpectSameFields(kScheduleTable, &in, &out, 1, 6);
        ScheduleInfo changed = {};
        Fill(kScheduleTable, &changed, Other(text), 30);
        ASSERT_EQ(0, cfg_.DBModifyScheduleByID(id, &changed));
        // The record is not cleared between the two reads and still holds the values from the
        // insert. A column that the read left out would keep its old value and fail the
        // comparison.
        ASSERT_EQ(0, cfg_.DBGetScheduleByID(id, &out));
        ExpectSameFields(kScheduleTable, &changed, &out, 1, 6);
        ASSERT_EQ(0, cfg_.DBDeleteScheduleByID(id));
        EXPECT_EQ(-1, cfg_.DBGetScheduleByID(id, &out));
    }
}

TEST_F(RecordRoundTrip, Motion)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmmotion"});
        MotionInfo in = {}, out = {};
        Fill(kMotionTable, &in, text, 20);
        // Motion rows are addressed by camera, not by their own key, so the camera is fixed to 4
        // after Fill and used for the read, the update and the delete.
        in.MIPCID = 4;
        ASSERT_EQ(0, cfg_.DBAddMotion(&in));
        ASSERT_EQ(0, cfg_.DBGetMotionByIpcID(4, &out));
        ExpectSameFields(kMotionTable, &in, &out, 1, 6);
        MotionInfo changed = {};
        Fill(kMotionTable, &changed, Other(text), 60);
        ASSERT_EQ(0, cfg_.DBModifyMotionByIpcID(4, &changed));
        ASSERT_EQ(0, cfg_.DBGetMotionByIpcID(4, &out));
        // The camera, column 1, is left out: the update is addressed by camera 4 and must not
        // replace it with the number Fill gave the changed record.
        ExpectSameFields(kMotionTable, &changed, &out, 2, 6);
        EXPECT_EQ(4, out.MIPCID);
        ASSERT_EQ(0, cfg_.DBDeleteMotionByIpcID(4));
        EXPECT_EQ(-1, cfg_.DBGetMotionByIpcID(4, &out));
    }
}

TEST_F(RecordRoundTrip, MailAccount)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        // No row is added and the table is not emptied: the test needs the account with key 1 to
        // exist already. Each round overwrites what the round before left there, so the texts
        // follow one another in the same row.
        SmtpInfo in = {}, out = {};
        Fill(kSmtpTable, &in, text, 1);
        ASSERT_EQ(0, cfg_.DBModifySmtpByID(1, &in));
        ASSERT_EQ(0, cfg_.DBGetSmtpByID(1, &out));
        EXPECT_EQ(1, out.MSMTPID);
        ExpectSameFields(kSmtpTable, &in, &out, 1, 9);
    }
}

TEST_F(RecordRoundTrip, RecordingAndSnapshot)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmrecordfile"});
        RecordFileDBInfo in = {}, out = {};
        // The two date columns are skipped by Fill because the hard texts are not times. The start
        // is set by hand below, and the stop is left for the add to work out from start and
        // duration.
        Fill(kRecordFileTable, &in, text, 0, {"MStartDate", "MStopDate"});
        in.MFileType = 1;
        SetText(in.MStartDate, "2025-03-01 10:00:00");
        ASSERT_EQ(0, cfg_.DBAddRecordFile(&in));
        int id = LastKey("qmrecordfile", "MFileID");
        ASSERT_EQ(0, cfg_.DBGetRecordFileByID(id, &out));
        // The range includes the stop time although the test never set it. The add writes the
        // computed stop back into the caller's record, which is why that record is passed without
        // const and why both sides agree.
        ExpectSameFields(kRecordFileTable, &in, &out, 1, 8);
        ASSERT_EQ(0, cfg_.DBDeleteRecordFileByID(id));
        EXPECT_EQ(-1, cfg_.DBGetRecordFileByID(id, &out));

        // A snapshot goes through its own add and sets no file type; the read must give type 0,
        // against 1 for the video above. Just the fields set here, and the type, are compared.
        RecordFileDBInfo snap = {};
        SetText(snap.MFileName, text);
        // The folder puts a backslash directly before the hard text, so a text that starts with a
        // quote or wildcard would change meaning if the path were pasted into the SQL unescaped.
        SetText(snap.MFilePath, "C:\\IMAGE\\" + text);
        snap.MIPCID = 9;
        ASSERT_EQ(0, cfg_.DBAddImageFile(&snap));
        RecordFileDBInfo got = {};
        ASSERT_EQ(0, cfg_.DBGetRecordFileByID(LastKey("qmrecordfile", "MFileID"), &got));
        EXPECT_EQ(0, got.MFileType);
        EXPECT_STREQ(snap.MFileName, got.MFileName);
        EXPECT_STREQ(snap.MFilePath, got.MFilePath);
        EXPECT_EQ(9, got.MIPCID);
    }
}

TEST_F(RecordRoundTrip, LogEntry)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmlog"});
        LogInfo in = {};
        Fill(kLogTable, &in, text, 0, {"MLogDate", "MLogTime"});
        SetText(in.MLogDate, "2025-03-01");
        SetText(in.MLogTime, "10:00:00");
        ASSERT_EQ(0, cfg_.DBAddLog(&in));
        int id = LastKey("qmlog", "MLogID");
        // One hex string serves both columns because Fill puts the same text into the text columns
        // it is not told to skip. Comparing HEX output compares stored bytes, so neither collation
        // nor the printing of special characters can hide a difference.
        std::string hex = Hex(in.MDetail);
        EXPECT_EQ(hex, Scalar("SELECT HEX(MDetail) FROM orvserver.qmlog WHERE MLogID = " + std::to_string(id)));
        EXPECT_EQ(hex, Scalar("SELECT HEX(MUsername) FROM orvserver.qmlog WHERE MLogID = " + std::to_string(id)));
        ASSERT_EQ(0, cfg_.DBDeleteLogByID(id));
        EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvserver.qmlog"));
    }
}

TEST_F(RecordRoundTrip, QueuedMail)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmmailtosend"});
        MailToSendInfo in = {};
        SetText(in.MAttachmentPath, "C:\\ORV Server\\" + text);
        // A negative value, to show that the sign survives both the insert and the read.
        in.MDelete = -1;
        ASSERT_EQ(0, cfg_.DBAddMailToSend(&in));
        RowList list;
        ASSERT_EQ(0, cfg_.DBGetAllMailToSend(list.list));
        ASSERT_EQ(1, list.count());
        // Points at the row inside the list, so it is used while the list is still alive. The row
        // is also where the key comes from, since the add returns just a status.
        MailToSendInfo *got = list.at<MailToSendInfo>(0);
        EXPECT_STREQ(in.MAttachmentPath, got->MAttachmentPath);
        EXPECT_EQ(-1, got->MDelete);
        ASSERT_EQ(0, cfg_.DBDeleteMailToSendByID(got->MMailID));
        // The count is the return value itself and not a status, so 0 means that the queue is
        // empty.
        EXPECT_EQ(0, cfg_.DBCountMailToSend());
    }
}

TEST_F(RecordRoundTrip, NetworkDrive)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmnetstorage"});
        NasMapInfo in = {}, out = {};
        Fill(kNasMapTable, &in, text, 0);
        int id = cfg_.DBAddNasMap(&in);
        ASSERT_GT(id, 0);
        ASSERT_EQ(0, cfg_.DBGetNasMapByID(id, &out));
        EXPECT_EQ(id, out.MNasID);
        ExpectSameFields(kNasMapTable, &in, &out, 1, 5);
        // The same row has to be found by drive and by path, with the hard text as the search
        // value. Quotes, backslashes and wildcards are thus tried in the WHERE part and not just
        // in the stored values. The fields of the record are passed, so the search uses exactly
        // what was inserted.
        NasMapInfo byUnit = {}, byPath = {};
        ASSERT_EQ(0, cfg_.DBGetNasMapByUnit(in.MUnit, &byUnit));
        ASSERT_EQ(0, cfg_.DBGetNasMapByPath(in.MMapPath, &byPath, -1));
        EXPECT_EQ(id, byUnit.MNasID);
        EXPECT_EQ(id, byPath.MNasID);
        // Writes the mapped flag alone, addressed by key; the other columns were compared before
        // this step.
        ASSERT_EQ(0, cfg_.DBModifyNasMapMapped(id, 1));
        ASSERT_EQ(0, cfg_.DBGetNasMapByID(id, &out));
        EXPECT_EQ(1, out.MMapped);
        ASSERT_EQ(0, cfg_.DBDeleteNasMapByID(id));
        EXPECT_EQ(-1, cfg_.DBGetNasMapByID(id, &out));
    }
}

TEST_F(RecordRoundTrip, FoundDeviceAndLoginTest)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmonvifsearch", "qmonvifcheck"});
        OnvifSearchInfo in = {};
        Fill(kOnvifSearchTable, &in, text, 0);
        ASSERT_EQ(0, cfg_.DBAddOnvifSearch(&in));
        int count = 0;
        {
            RowList list;
            ASSERT_EQ(0, cfg_.DBGetAllOnvifSearch(list.list, NULL, &count));
            ASSERT_EQ(1, count);
            ExpectSameFields(kOnvifSearchTable, &in, list.at<OnvifSearchInfo>(0), 1, 4);
        }
        ASSERT_EQ(0, cfg_.DBDeleteAllOnvifSearch());
        // An empty table is reported as -1, not as 0 with an empty list. Callers that loop over
        // the result have to treat -1 as "no rows" too.
        RowList none;
        EXPECT_EQ(-1, cfg_.DBGetAllOnvifSearch(none.list, NULL, &count));

        // The client inserts a request; the server reads it and writes the model.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmonvifcheck (MClientIP, MOnvifIP, MOnvifPort, MUsername, "
                              "MPassword, MModel) VALUES ('10.0.0.2', '10.0.0.9', 8080, 'u', 'p', 'old')"));
        // The call allocates the array and the caller releases it with delete[]. The key is copied
        // out first because the array is gone before the update and the delete need it.
        OnvifCheckInfo *checks = nullptr;
        ASSERT_EQ(0, cfg_.DBGetAllPendingOnvifCheck(&checks, &count));
        ASSERT_EQ(1, count);
        int id = checks[0].MCheckID;
        delete[] checks;
        ASSERT_EQ(0, cfg_.DBModifyOnvifCheckModel(id, text.c_str()));
        // No WHERE is needed, as the table was emptied and holds one request. The old model must
        // be fully replaced, not appended to.
        EXPECT_EQ(Hex(text), Scalar("SELECT HEX(MModel) FROM orvserver.qmonvifcheck"));
        ASSERT_EQ(0, cfg_.DBDeleteOnvifCheckByID(id));
        EXPECT_EQ("0", Scalar("SELECT count(*) FROM orvserver.qmonvifcheck"));
    }
}

TEST_F(RecordRoundTrip, User)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        Empty({"qmuser"});
        // Inserted by raw SQL so that the update is what writes the four columns. The placeholder
        // name must be gone afterwards, which the comparison and the lookup by name both show.
        ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmuser (MUsername) VALUES ('placeholder')"));
        int id = LastKey("qmuser", "MUserID");
        UserInfo in = {}, out = {};
        Fill(kUserTable, &in, text, 0);
        ASSERT_EQ(0, cfg_.DBModifyUserByID(id, &in));
        ASSERT_EQ(0, cfg_.DBGetUserByID(id, &out));
        ExpectSameFields(kUserTable, &in, &out, 1, 4);
        UserInfo byName = {};
        ASSERT_EQ(0, cfg_.DBGetUserByName(in.MUsername, &byName));
        EXPECT_EQ(id, byName.MUserID);
        ASSERT_EQ(0, cfg_.DBDeleteUserByID(id));
        EXPECT_EQ(-1, cfg_.DBGetUserByID(id, &out));
    }
}

TEST_F(RecordRoundTrip, ClientUser)
{
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        // The client accounts live in another schema, so the test opens a second connection of its
        // own and leaves cfg_ alone. Empty is given the qualified table name for the same reason.
        CMySQLConfig client;
        ASSERT_TRUE(Open(client, "orvclient"));
        Empty({"orvclient.qmuser"});
        ClientUserRow in = {}, out = {};
        Fill(kClientUserTable, &in, text, 0);
        ASSERT_EQ(0, client.DBAddCmsUser(&in));
        // Name and password are both hard texts here, so both search values have to be escaped or
        // bound correctly for the login to find the row.
        ASSERT_EQ(0, client.DBGetCmsUserByNameAndPassword(in.MCmsName, in.MCmsPassword, &out));
        ExpectSameFields(kClientUserTable, &in, &out, 1, 8);
        // The short form returns the key directly and has to agree with the key in the full
        // record.
        EXPECT_EQ(out.MUserID, client.DBGetCmsUserIDByNameAndPassword(in.MCmsName, in.MCmsPassword));
        client.Close();
    }
}

// ---- NULL columns -----------------------------------------------------------

class NullColumns : public DatabaseTest {};

TEST_F(NullColumns, LeaveTheCallersFieldsAsTheyWere)
{
    // One row per table is inserted with NULL in the columns after the key. The records read into
    // are filled beforehand, so a read that turned NULL into 0 or an empty text would be seen.
    Empty({"qmipc", "qmrecordfile", "qmnetstorage"});
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, "
                          "MHttpPort, MOnvifIP, MOnvifPort, MUserName, MPassword, MAlarmOn, MAlarmFromIPC, "
                          "MRecordOn, MRecordPath, MIndex, MEnable, MStreamType, MProtocol, MCompany, MModel, "
                          "MNetMask, MRemarks, MIsConnected) VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                          "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                          "NULL, NULL);"
                          "INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath, MDuration, "
                          "MStartDate, MStopDate, MIPCID, MType) VALUES (NULL, NULL, NULL, NULL, NULL, NULL, "
                          "NULL, NULL);"
                          "INSERT INTO orvserver.qmnetstorage (MUnit, MMapped, MMapPath, MMapUserName, "
                          "MMapPassword) VALUES (NULL, NULL, NULL, NULL, NULL);"));
    IpcDevInfo cam = {}, camBefore;
    Fill(kIpcTable, &cam, "keep", 900);
    // Copied before the read, because the read works on the same record. The key is checked apart
    // from the rest: it is not NULL in the row and must therefore be replaced.
    camBefore = cam;
    int camId = atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc").c_str());
    ASSERT_EQ(0, cfg_.DBGetIpcByID(camId, &cam));
    EXPECT_EQ(camId, cam.MIPCID);
    ExpectSameFields(kIpcTable, &camBefore, &cam, 1, 23);

    RecordFileDBInfo rec = {}, recBefore;
    Fill(kRecordFileTable, &rec, "keep", 900);
    recBefore = rec;
    // Takes no key: it reads the oldest row, which is the one just inserted, as the table was
    // emptied above.
    ASSERT_EQ(0, cfg_.DBGetRecordFile(&rec));
    ExpectSameFields(kRecordFileTable, &recBefore, &rec, 1, 8);

    NasMapInfo nas = {}, nasBefore;
    Fill(kNasMapTable, &nas, "keep", 900);
    nasBefore = nas;
    RowList list;
    // The same NULL row is read twice to show two rules: a list read makes its own zeroed record,
    // while the read by key further down fills the caller's record and must keep its contents.
    ASSERT_EQ(0, cfg_.DBGetAllNasMap(list.list, NULL, NULL));
    NasMapInfo *row = list.at<NasMapInfo>(0);
    // A list row starts zero-filled: NULL columns stay zero and empty.
    EXPECT_EQ(0, row->MMapped);
    EXPECT_STREQ("", row->MUnit);
    ASSERT_EQ(0, cfg_.DBGetNasMapByID(atoi(Scalar("SELECT MNasID FROM orvserver.qmnetstorage").c_str()), &nas));
    ExpectSameFields(kNasMapTable, &nasBefore, &nas, 1, 5);
}

TEST_F(NullColumns, LongerValuesAreCutToTheFieldAtACharacterBoundary)
{
    Empty({"qmmotion", "qmipc"});
    // 1500 characters go into the column, but the field has room for 1023 and the terminating
    // zero. The read succeeds with the shortened value; it does not report an error.
    std::string grid(1500, '1');
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmmotion (MIPCID, MBlock) VALUES (3, '" + grid + "')"));
    MotionInfo m = {};
    ASSERT_EQ(0, cfg_.DBGetMotionByIpcID(3, &m));
    EXPECT_EQ(std::string(1023, '1'), std::string(m.MBlock));

    // 300 bytes of 3-byte characters: the field keeps 85 whole ones (255 bytes).
    std::string cjk;
    for (int i = 0; i < 100; ++i)
        cjk += "\xe5\xbd\x95";
    ASSERT_EQ(0, db_->Sql("INSERT INTO orvserver.qmipc (MIPCName) VALUES ('" + cjk + "')"));
    IpcDevInfo cam = {};
    ASSERT_EQ(0, cfg_.DBGetIpcByID(atoi(Scalar("SELECT MIPCID FROM orvserver.qmipc").c_str()), &cam));
    EXPECT_EQ(cjk.substr(0, 255), std::string(cam.MIPCName));
}


// Rows of the tables whose single rows are also read, changed and deleted by
// their key: one case per table, each walked with every hard text.
struct ByKeyCase {
    const char *name;
    // Gives the table name, the record size and the column count, so the loop can handle the
    // records as raw bytes without knowing their type.
    const TableDef *def;
    // Both ends are included. Columns from 1 up to changedFrom - 1 must keep their inserted
    // values: with 2 to 4, column 1 stays; with 1 as the start there is nothing to keep.
    int changedFrom, changedTo;     // the columns the update writes
    // Adds the record and gives its key (LastKey for adds without a key).
    std::function<int(CMySQLConfig &, const void *, RecordRoundTrip *)> add;
    std::function<int(CMySQLConfig &, int, void *)> get;
    std::function<int(CMySQLConfig &, int, const void *)> modify;   // by key, or by the record's camera
    // The record pointer is there to match the shape of modify. The cases ignore it, and the loop
    // passes NULL.
    std::function<int(CMySQLConfig &, int, const void *)> remove;
};

// LastKey is protected, so the lambdas of the case table cannot call it through a RecordRoundTrip
// pointer. This class opens it up under a public name. The casts down to it are valid because the
// loop passes the running test, which derives from this class.
class ByKeyRoundTrip : public RecordRoundTrip {
public:
    int Key(const char *table, const char *key) { return LastKey(table, key); }
};

// Turns the raw buffer of a case back into its record type. The type named in a lambda must belong
// to the table definition of the same case, or fields would be read at wrong offsets; the compiler
// cannot check that.
template <class R>
const R *As(const void *p) { return static_cast<const R *>(p); }
template <class R>
R *As(void *p) { return static_cast<R *>(p); }

TEST_F(ByKeyRoundTrip, RowsAreReadChangedAndDeletedByTheirKey)
{
    const ByKeyCase cases[] = {
        {"time slice", &kTimeSliceTable, 1, 8,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *t) {
             // Turns a status into a key. A failed add becomes -1, which the loop's check for a
             // key above 0 catches, instead of returning the key of some older row.
             return c.DBAddTimeSlice(As<TimeSliceInfo>(r)) == 0
                        ? static_cast<ByKeyRoundTrip *>(t)->Key("qmtimeslice", "MSliceID") : -1;
         },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetTimeSliceByID(id, As<TimeSliceInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyTimeSliceByID(id, As<TimeSliceInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteTimeSliceByID(id); }},
        {"camera link", &kIpcScheduleTable, 1, 2,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *t) {
             return c.DBAddIpcSchedule(As<IpcScheduleInfo>(r)) == 0
                        ? static_cast<ByKeyRoundTrip *>(t)->Key("qmipcschedule", "MID") : -1;
         },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetIpcScheduleByID(id, As<IpcScheduleInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyIpcScheduleByID(id, As<IpcScheduleInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteIpcScheduleByID(id); }},
        {"event", &kEventTable, 1, 2,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *) { return c.DBAddEvent(As<EventInfo>(r)); },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetEventByID(id, As<EventInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyEventByID(id, As<EventInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteEventByID(id); }},
        {"alarm switches", &kAlarmTable, 2, 4,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *) { return c.DBAddAlarm(As<AlarmInfo>(r)); },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetAlarmByID(id, As<AlarmInfo>(r)); },
         // By the camera the stored row names: the changed record carries another.
         [](CMySQLConfig &c, int id, const void *r) {
             // The update takes a camera, while the case is handed a key, so the stored row is
             // read first to learn its camera. Column 1 is outside the changed range 2 to 4 for
             // this table, so the camera must survive.
             AlarmInfo stored = {};
             if (c.DBGetAlarmByID(id, &stored) != 0)
                 return -1;
             return c.DBModifyAlarmByIpcID(stored.MIPCID, As<AlarmInfo>(r));
         },
         [](CMySQLConfig &c, int id, const void *) {
             AlarmInfo stored = {};
             if (c.DBGetAlarmByID(id, &stored) != 0)
                 return -1;
             // Reads the row by camera on the way and requires the same key back, so the lookup by
             // camera is tested before the delete relies on it.
             AlarmInfo byCamera = {};
             if (c.DBGetAlarmByIpcID(stored.MIPCID, &byCamera) != 0 || byCamera.MAlarmID != id)
                 return -1;
             return c.DBDeleteAlarmByIpcID(stored.MIPCID);
         }},
        {"log entry", &kLogTable, 1, 7,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *t) {
             return c.DBAddLog(As<LogInfo>(r)) == 0 ? static_cast<ByKeyRoundTrip *>(t)->Key("qmlog", "MLogID") : -1;
         },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetLogByID(id, As<LogInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyLogByID(id, As<LogInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteLogByID(id); }},
        {"server user", &kUserTable, 1, 4,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *) { return c.DBAddUser(As<UserInfo>(r)); },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetUserByID(id, As<UserInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyUserByID(id, As<UserInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteUserByUserID(id); }},
        {"network drive", &kNasMapTable, 1, 5,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *) { return c.DBAddNasMap(As<NasMapInfo>(r)); },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetNasMapByID(id, As<NasMapInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyNasMapByID(id, As<NasMapInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteNasMapByID(id); }},
        {"found device", &kOnvifSearchTable, 1, 4,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *t) {
             return c.DBAddOnvifSearch(As<OnvifSearchInfo>(r)) == 0
                        ? static_cast<ByKeyRoundTrip *>(t)->Key("qmonvifsearch", "MOnvifID") : -1;
         },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetOnvifSearchByID(id, As<OnvifSearchInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyOnvifSearchByID(id, As<OnvifSearchInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteOnvifSearchByID(id); }},
        {"camera icon", &kIpcLocationTable, 1, 3,
         [](CMySQLConfig &c, const void *r, RecordRoundTrip *t) {
             return c.DBAddIpcMapLocation(As<IpcLocationInfo>(r)) == 0
                        ? static_cast<ByKeyRoundTrip *>(t)->Key("qmmaplocation", "MLocationID") : -1;
         },
         [](CMySQLConfig &c, int id, void *r) { return c.DBGetMapLocationByID(id, As<IpcLocationInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *r) { return c.DBModifyMapLocationByID(id, As<IpcLocationInfo>(r)); },
         [](CMySQLConfig &c, int id, const void *) { return c.DBDeleteMapLocationByID(id); }},
    };
    for (const ByKeyCase &k : cases) {
        SCOPED_TRACE(k.name);
        const TableDef &def = *k.def;
        // Plain byte buffers stand in for the records, which works as long as the records are
        // simple structs without constructors or owned memory. Zeroed bytes then equal an empty
        // record.
        std::vector<char> in(def.recordSize), out(def.recordSize), changed(def.recordSize), kept(def.recordSize);
        for (const std::string &text : RoundTripTexts()) {
            SCOPED_TRACE(text);
            Empty({def.table});
            // The buffers live across the texts, so they are cleared first; otherwise bytes of a
            // longer earlier text could remain behind a shorter one.
            std::fill(in.begin(), in.end(), 0);
            Fill(def, in.data(), text, 10);
            int id = k.add(cfg_, in.data(), this);
            ASSERT_GT(id, 0);
            // A second row: the by-key statements must leave it alone.
            std::fill(kept.begin(), kept.end(), 0);
            Fill(def, kept.data(), Other(text), 70);
            int other = k.add(cfg_, kept.data(), this);
            // The second key must be larger. This also guards LastKey, which takes the maximum for
            // the newest row.
            ASSERT_GT(other, id);

            std::fill(out.begin(), out.end(), 0);
            ASSERT_EQ(0, k.get(cfg_, id, out.data()));
            ExpectSameFields(def, in.data(), out.data(), 1, def.count - 1);
            // Relies on the key being an int at the very start of the record, in each of the
            // structs listed above.
            EXPECT_EQ(id, *(const int *)out.data());

            std::fill(changed.begin(), changed.end(), 0);
            Fill(def, changed.data(), Other(text), 40);
            ASSERT_EQ(0, k.modify(cfg_, id, changed.data()));
            ASSERT_EQ(0, k.get(cfg_, id, out.data()));
            ExpectSameFields(def, changed.data(), out.data(), k.changedFrom, k.changedTo);
            // For a table whose update starts at column 1 this range is 1 to 0 and compares
            // nothing. For the alarm switches it is 1 to 1, the camera.
            ExpectSameFields(def, in.data(), out.data(), 1, k.changedFrom - 1);

            ASSERT_EQ(0, k.remove(cfg_, id, NULL));
            // Starts from the inserted record, so a byte comparison shows whether the failed read
            // wrote anything, padding and unused text bytes included.
            std::vector<char> untouched = in;
            EXPECT_EQ(-1, k.get(cfg_, id, untouched.data()));
            EXPECT_EQ(0, memcmp(in.data(), untouched.data(), in.size()));
            // Checked once at the end, this covers both statements: an update or delete with too
            // wide a condition would have changed or removed the second row.
            ASSERT_EQ(0, k.get(cfg_, other, out.data()));
            ExpectSameFields(def, kept.data(), out.data(), 1, def.count - 1);
        }
    }
}

TEST_F(RecordRoundTrip, ClientUserIsChangedByItsKey)
{
    Empty({"orvclient.qmuser"});
    CMySQLConfig client;
    ASSERT_TRUE(Open(client, "orvclient"));
    for (const std::string &text : RoundTripTexts()) {
        SCOPED_TRACE(text);
        ClientUserRow in = {}, changed = {}, out = {};
        Fill(kClientUserTable, &in, text, 1);
        ASSERT_EQ(0, client.DBAddCmsUser(&in));
        // Written out in full because LastKey always looks in orvserver, and this table is in
        // orvclient.
        int id = atoi(Scalar("SELECT max(MUserID) FROM orvclient.qmuser").c_str());
        Fill(kClientUserTable, &changed, Other(text), 9);
        ASSERT_EQ(0, client.DBModifyCmsUserByID(id, &changed));
        // The login uses the changed name and password, so it can succeed for this row only after
        // the update has stored both.
        ASSERT_EQ(0, client.DBGetCmsUserByNameAndPassword(changed.MCmsName, changed.MCmsPassword, &out));
        EXPECT_EQ(id, out.MUserID);
        ExpectSameFields(kClientUserTable, &changed, &out, 1, 8);
    }
    client.Close();
    Empty({"orvclient.qmuser"});
}
} // namespace
