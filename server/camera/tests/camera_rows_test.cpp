// Reload comparison, change lists, retry schedule and stream URLs.
#include <gtest/gtest.h>
#include <string.h>

#include "CameraRows.h"

using namespace camera;

namespace {

IpcDevInfo Row(int id, const char *name, int enable = 1)
{
    IpcDevInfo r{};
    r.MIPCID = id;
    strcpy(r.MIPCName, name);
    strcpy(r.MRTSPURL1, "rtsp://127.0.0.1:8554/main1");
    r.MEnable = enable;
    return r;
}

}  // namespace

TEST(CameraRows, ComparisonIsByteExactAndSkipsServerColumns)
{
    IpcDevInfo a = Row(1, "Gate");
    struct Case {
        const char *name;
        void (*edit)(IpcDevInfo &);
        bool same;
    } cases[] = {
        {"index", [](IpcDevInfo &r) { r.MIndex = 9; }, true},
        {"connected", [](IpcDevInfo &r) { r.MIsConnected = 1; }, true},
        {"http port", [](IpcDevInfo &r) { r.MHttpPort = 81; }, true},
        {"net mask", [](IpcDevInfo &r) { strcpy(r.MNetMask, "255.0.0.0"); }, true},
        {"name case", [](IpcDevInfo &r) { strcpy(r.MIPCName, "gate"); }, false},
        {"url case", [](IpcDevInfo &r) { strcpy(r.MRTSPURL1, "rtsp://127.0.0.1:8554/MAIN1"); }, false},
        {"password case", [](IpcDevInfo &r) { strcpy(r.MPassword, "X"); }, false},
        {"sub url", [](IpcDevInfo &r) { strcpy(r.MRTSPURL2, "rtsp://h/sub"); }, false},
        {"protocol", [](IpcDevInfo &r) { r.MProtocol = 1; }, false},
        {"model", [](IpcDevInfo &r) { strcpy(r.MModel, "RE-Z2"); }, false},
        {"onvif port", [](IpcDevInfo &r) { r.MOnvifPort = 8080; }, false},
        {"enable", [](IpcDevInfo &r) { r.MEnable = 0; }, false},
    };
    for (const Case &c : cases) {
        IpcDevInfo b = a;
        c.edit(b);
        EXPECT_EQ(SameCameraSettings(a, b), c.same) << c.name;
    }
    // Bytes after the terminator do not count.
    IpcDevInfo b = a;
    b.MIPCName[20] = 'z';
    EXPECT_TRUE(SameCameraSettings(a, b));
}

TEST(CameraRows, ChangeList)
{
    std::vector<IpcDevInfo> former{Row(1, "A"), Row(2, "B"), Row(3, "C", 0), Row(4, "D"), Row(5, "E", 0)};
    std::vector<IpcDevInfo> current{Row(1, "A"), Row(2, "B2"), Row(3, "C", 1), Row(6, "F"), Row(7, "G", 0)};
    auto changes = DiffCameraLists(former, current);
    // Stops: 2 (renamed), 4 (gone), 5 (gone though disabled); starts: 2, 3, 6.
    std::vector<std::pair<int, int>> got;
    for (const auto &c : changes) {
        got.push_back({c.row.MIPCID, c.action});
        EXPECT_EQ(c.logFun, c.action ? 9 : 10);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 0}, {4, 0}, {5, 0}, {2, 1}, {3, 1}, {6, 1}}));
    EXPECT_STREQ(changes[0].row.MIPCName, "B");    // stopped with the former settings
    EXPECT_STREQ(changes[3].row.MIPCName, "B2");   // started with the new ones

    // Disabling an enabled camera only stops it.
    auto off = DiffCameraLists({Row(1, "A")}, {Row(1, "A", 0)});
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].action, 0);
    // An empty table stops every former camera.
    EXPECT_EQ(DiffCameraLists({Row(1, "A"), Row(2, "B", 0)}, {}).size(), 2u);
}

TEST(CameraRows, RetryScheduleOverPasses)
{
    // The caller counts up in every pass the stream is down.
    int n = 1;
    std::vector<int> attempts;
    for (int pass = 0; pass < 70; ++pass) {
        int before = n;
        if (IsRetryCount(&n))
            attempts.push_back(before);
        ++n;
    }
    std::vector<int> want{1, 2, 5, 10, 20, 2, 5, 10, 20, 2, 5, 10};
    ASSERT_GE(attempts.size(), want.size());
    attempts.resize(want.size());
    EXPECT_EQ(attempts, want);

    // Between the attempt at 20 and the next at 2: eleven passes without one.
    n = 20;
    int quiet = 0;
    IsRetryCount(&n);
    ++n;
    while (!IsRetryCount(&n)) {
        ++quiet;
        ++n;
    }
    EXPECT_EQ(quiet, 11);
    EXPECT_EQ(n, 2);
}

TEST(CameraRows, StreamUrls)
{
    struct Case {
        const char *url, *user, *pass;
        bool tcp;
        const char *want;
    } cases[] = {
        {"rtsp://10.0.0.7/main", "admin", "pw", false, "rtsp://admin:pw@10.0.0.7/main"},
        {"rtsp://10.0.0.7/main", "admin", "pw", true, "rtsp://admin:pw@10.0.0.7/main?tcp"},
        {"10.0.0.7:554/main", "admin", "pw", false, "rtsp://admin:pw@10.0.0.7:554/main"},
        {"rtsp://u:p@10.0.0.7/main", "admin", "pw", true, "rtsp://u:p@10.0.0.7/main?tcp"},
        {"rtsp://10.0.0.7/main trailing", "a", "b", false, "rtsp://a:b@10.0.0.7/main"},
        {"rtsp://10.0.0.7/main", "ad min", "p@ss:/", false, "rtsp://ad%20min:p%40ss%3A%2F@10.0.0.7/main"},
        {"rtsp://10.0.0.7/main", "", "", false, "rtsp://10.0.0.7/main"},
        {"", "a", "b", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildStreamUrl(c.url, c.user, c.pass, c.tcp), c.want) << c.url;
}
