// Camera list reads, renumbering, connection state, network values, and the
// stream rows with their single image settings.
#include <functional>

#include "db_test_support.h"

namespace {

// Runs the camera and stream methods against the private database and checks them through a second
// path, plain SQL sent with Scalar. Each test begins with qmipc and qmipcinfo empty, so row counts
// and max() refer to its own rows only.
class CameraStatements : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        Empty({"qmipc", "qmipcinfo"});
    }
    int AddCamera(const char *name, int connected = 0)
    {
        IpcDevInfo c = {};
        SetText(c.MIPCName, name);
        c.MIPCType = 1;
        c.MIndex = 5;
        c.MEnable = 1;
        c.MIsConnected = connected;
        SetText(c.MIPCIP, "10.0.0.5");
        EXPECT_EQ(0, cfg_.DBAddIpc(&c));
        return atoi(Scalar("SELECT max(MIPCID) FROM orvserver.qmipc").c_str());
    }
};

TEST_F(CameraStatements, ListsInKeyOrderWithoutTheConnectionState)
{
    // 42 is a marker: an empty table returns -1 and must leave the count untouched, not set it to
    // 0.
    int count = 42;
    RowList empty;
    EXPECT_EQ(-1, cfg_.DBGetAllIpcOrderBy(empty.list, NULL, &count, "MIPCID"));
    EXPECT_EQ(42, count);
    EXPECT_EQ(0, empty.count());

    // Inserted in an order that differs from the alphabet, so sorting by key gives charlie, alpha,
    // bravo and sorting by name puts alpha first. The calls run left to right, which makes c the
    // lowest key.
    int c = AddCamera("charlie", 1), a = AddCamera("alpha", 1), b = AddCamera("bravo", 1);
    // The lists are read both with a mutex and with NULL, as callers may pass either.
    cv_mutex_t *mutex = cv_mutex_create();
    RowList byKey;
    ASSERT_EQ(0, cfg_.DBGetAllIpcOrderBy(byKey.list, mutex, &count, "MIPCID"));
    ASSERT_EQ(3, count);
    EXPECT_EQ(c, byKey.at<IpcDevInfo>(0)->MIPCID);
    EXPECT_EQ(a, byKey.at<IpcDevInfo>(1)->MIPCID);
    EXPECT_EQ(b, byKey.at<IpcDevInfo>(2)->MIPCID);
    EXPECT_EQ(0, byKey.at<IpcDevInfo>(0)->MIsConnected);    // not read by this list
    RowList byName;
    ASSERT_EQ(0, cfg_.DBGetAllIpcOrderBy(byName.list, NULL, &count, "MIPCName"));
    EXPECT_STREQ("alpha", byName.at<IpcDevInfo>(0)->MIPCName);
    RowList all;
    ASSERT_EQ(0, cfg_.DBGetAllIpc(all.list, mutex, &count));
    EXPECT_EQ(3, count);
    // The full list does read the connection state, so the 0 seen above comes from the ordered
    // list and not from the stored row.
    EXPECT_EQ(1, all.at<IpcDevInfo>(0)->MIsConnected);
    cv_mutex_destroy(mutex);
}

TEST_F(CameraStatements, SingleColumnWrites)
{
    int id = AddCamera("door");
    int other = AddCamera("yard");
    struct {
        const char *what;
        std::function<int()> write;
        const char *column;
        const char *value;
    } cases[] = {
        {"connected", [&] { return cfg_.DBModifyIpcConnected(id, 1); }, "MIsConnected", "1"},
        {"index", [&] { return cfg_.DBModifyIpcIndex(id, 7); }, "MIndex", "7"},
        {"http port", [&] { return cfg_.DBModifyIpcHttpPort(id, 8080); }, "MHttpPort", "8080"},
        {"mask", [&] { return cfg_.DBModifyIpcNetMask(id, "255.255.0.0"); }, "MNetMask", "255.255.0.0"},
        {"network", [&] { return cfg_.DBModifyIpcNetwork(id, "192.168.7.9", "255.255.255.0"); }, "MIPCIP",
         "192.168.7.9"},
        {"network onvif", [&] { return 0; }, "MOnvifIP", "192.168.7.9"},
        {"network mask", [&] { return 0; }, "MNetMask", "255.255.255.0"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(0, c.write()) << c.what;
        EXPECT_EQ(c.value, Scalar(std::string("SELECT ") + c.column + " FROM orvserver.qmipc WHERE MIPCID = " +
                                  std::to_string(id)))
            << c.what;
    }
    // The second camera still has its starting values, which shows that the writes were limited to
    // the given key.
    EXPECT_EQ("10.0.0.5", Scalar("SELECT MIPCIP FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(other)));
    EXPECT_EQ("0", Scalar("SELECT MIsConnected FROM orvserver.qmipc WHERE MIPCID = " + std::to_string(other)));

    ASSERT_EQ(0, cfg_.DBResetAllIpcConnected());
    ASSERT_EQ(0, cfg_.DBResetAllIpcIndex());
    EXPECT_EQ("0", Scalar("SELECT max(MIsConnected) FROM orvserver.qmipc"));
    // Before the reset the indexes were 7 and 5. Lowest and highest both being -1 proves that no
    // row was missed.
    EXPECT_EQ("-1 -1", Scalar("SELECT CONCAT(min(MIndex), ' ', max(MIndex)) FROM orvserver.qmipc"));
}

// DBModifyIpc takes a whole record but leaves out MIsConnected: the row holds 1, the record passed
// says 0, and 1 remains. A record read earlier thus cannot overwrite a newer state;
// DBModifyIpcConnected is the way to change it.
TEST_F(CameraStatements, ModifyKeepsTheConnectionState)
{
    int id = AddCamera("door", 1);
    IpcDevInfo c = {};
    ASSERT_EQ(0, cfg_.DBGetIpcByID(id, &c));
    c.MIndex = 3;
    c.MIsConnected = 0;
    ASSERT_EQ(0, cfg_.DBModifyIpc(id, &c));
    IpcDevInfo got = {};
    ASSERT_EQ(0, cfg_.DBGetIpcByID(id, &got));
    EXPECT_EQ(3, got.MIndex);
    EXPECT_EQ(1, got.MIsConnected);
}

TEST_F(CameraStatements, ImageSettingsAndRangesByName)
{
    // Two streams of camera 3, with brightness 40 and 41, so that a write by camera has two rows
    // to reach.
    for (int stream = 0; stream < 2; ++stream) {
        IpcStreamInfo s = {};
        s.MIPCID = 3;
        s.MStreamType = stream;
        s.MBrightness = 40 + stream;
        SetText(s.MResolution, stream ? "640*360" : "1920*1080");
        ASSERT_EQ(0, cfg_.DBAddIpcInfo(&s));
    }
    const char *columns[] = {"MBrightness", "MContrast", "MColorSaturation", "MSharpness",
                             "MBrightnessMin", "MBrightnessMax", "MContrastMin", "MContrastMax",
                             "MSaturationMin", "MSaturationMax", "MSharpnessMin", "MSharpnessMax"};
    // Rises by one per column, from 10 for MBrightness to 21 for MSharpnessMax. With a different
    // number each time, a value written to or read from the wrong column shows up.
    int n = 10;
    for (const char *col : columns) {
        ASSERT_EQ(0, cfg_.DBModifyIpcInfoValue(3, col, n)) << col;
        int v = -1;
        ASSERT_EQ(0, cfg_.DBGetIpcInfoValue(3, col, &v)) << col;
        EXPECT_EQ(n, v) << col;
        // Written into both stream rows.
        EXPECT_EQ("2", Scalar(std::string("SELECT count(*) FROM orvserver.qmipcinfo WHERE MIPCID = 3 AND ") + col +
                              " = " + std::to_string(n)))
            << col;
        ++n;
    }
    // A missing camera returns -1 and leaves the caller's value alone.
    int v = 123;
    EXPECT_EQ(-1, cfg_.DBGetIpcInfoValue(99, "MBrightness", &v));
    EXPECT_EQ(123, v);
    // A NULL column counts as found: the call returns 0 but does not write v. Callers have to set
    // a default first, as the return code does not tell the two cases apart.
    ASSERT_EQ(0, db_->Sql("UPDATE orvserver.qmipcinfo SET MContrast = NULL"));
    EXPECT_EQ(0, cfg_.DBGetIpcInfoValue(3, "MContrast", &v));
    EXPECT_EQ(123, v);

    IpcStreamInfo sub = {};
    ASSERT_EQ(0, cfg_.DBGetIpcInfoByIpcIDandStreamType(3, 1, &sub));
    EXPECT_STREQ("640*360", sub.MResolution);
    ASSERT_EQ(0, cfg_.DBClearIpcInfo());
    EXPECT_EQ(-1, cfg_.DBGetIpcInfoByIpcIDandStreamType(3, 1, &sub));
}

TEST_F(CameraStatements, StreamRowsOfACameraComeAsAnArrayWithoutTheTitleAndTime)
{
    const struct {
        int camera, stream;
    } streams[] = {{3, 0}, {3, 1}, {4, 0}};
    for (auto &st : streams) {
        IpcStreamInfo s = {};
        s.MIPCID = st.camera;
        s.MStreamType = st.stream;
        // Sharpness and token are derived from the stream number, 60 and "profile_0" or 61 and
        // "profile_1", so each row read back can be checked against its own stream type whatever
        // order the rows come in.
        s.MSharpness = 60 + s.MStreamType;
        s.MOSDTitleEnable = 1;
        s.MOSDTimePos = 2;
        SetText(s.MToken, "profile_" + std::to_string(s.MStreamType));
        SetText(s.MOSDTitleText, "door");
        ASSERT_EQ(0, cfg_.DBAddIpcInfo(&s));
    }
    struct {
        int camera, rows;
    } cases[] = {{3, 2}, {4, 1}, {5, 0}};
    for (auto &c : cases) {
        // Marker values: the pointer is only compared, never followed. A camera without rows must
        // leave both outputs as they were.
        IpcStreamInfo *rows = reinterpret_cast<IpcStreamInfo *>(0x1);
        int count = -5;
        int rc = cfg_.DBGetIpcInfoByIpcID(c.camera, &rows, &count);
        ASSERT_EQ(c.rows ? 0 : -1, rc) << c.camera;
        if (rc != 0) {
            EXPECT_EQ(reinterpret_cast<IpcStreamInfo *>(0x1), rows);
            EXPECT_EQ(-5, count);
            continue;
        }
        ASSERT_EQ(c.rows, count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(c.camera, rows[i].MIPCID);
            EXPECT_GT(rows[i].MInfoID, 0);
            EXPECT_EQ(60 + rows[i].MStreamType, rows[i].MSharpness);
            EXPECT_EQ("profile_" + std::to_string(rows[i].MStreamType), rows[i].MToken);
            // Stored as 1 above, so 0 here means that the column was not read and that the records
            // of the array start out zeroed.
            EXPECT_EQ(0, rows[i].MOSDTitleEnable);   // beyond MSharpness: not read
            EXPECT_STREQ("", rows[i].MOSDTitleText);
            EXPECT_EQ(0, rows[i].MOSDTimePos);
        }
        // The array belongs to the caller and needs delete[]. After a failure there is nothing to
        // free, which is why the loop skips this line with continue.
        delete[] rows;
    }
}

} // namespace
