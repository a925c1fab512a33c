// NAS units through request 82 with a mounter that records its calls (the
// real share check and mount run in the end-to-end tests): the answers and
// rows of every operation, a modification in place, a failed one that
// connects the old share again, and a deletion that removes the unit's rows
// before the unit is let go, by the stored unit only.
#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "CNVRControl.h"
#include "CClientMutualModule.h"
#include "CoreTestFixture.h"
#include "DriveMap.h"
#include "NasMounter.h"

using namespace coretest;

namespace {

struct MounterLog {
    std::mutex lock;
    std::vector<std::string> calls;     // "connect PATH USER PASSWORD POINT", "disconnect POINT ROWS"
    std::map<std::string, int> connectResult, disconnectResult;
};

class RecordingMounter : public NasMounter {
public:
    explicit RecordingMounter(std::shared_ptr<MounterLog> log) : m_Log(log) {}
    int Connect(const std::string &path, const std::string &user, const std::string &password,
                const std::string &point) override
    {
        std::lock_guard<std::mutex> g(m_Log->lock);
        m_Log->calls.push_back("connect " + path + " " + user + " " + password + " " + point);
        auto it = m_Log->connectResult.find(path);
        return it == m_Log->connectResult.end() ? 0 : it->second;
    }
    int Disconnect(const std::string &point) override
    {
        // The rows of the unit that are still there when it is let go.
        std::string unit = point.substr(point.size() - 1) + ":";
        std::string rows = Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFilePath LIKE '" + unit +
                                       "%'");
        std::lock_guard<std::mutex> g(m_Log->lock);
        m_Log->calls.push_back("disconnect " + point + " " + rows);
        auto it = m_Log->disconnectResult.find(point);
        return it == m_Log->disconnectResult.end() ? 0 : it->second;
    }

private:
    std::shared_ptr<MounterLog> m_Log;
};

class NasUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerEnvironment(testsupport::FreePort());
        setenv("DESKHUB_NAS_ROOT", nasRoot.path().c_str(), 1);
        ReloadServerSettings();
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
                 std::to_string(testsupport::FreePort()) + "')");
        Db().Sql("DELETE FROM orvserver.qmnetstorage");
        Db().Sql("DELETE FROM orvserver.qmrecordfile");
        DrainCtrlQueue();
        DriveMapClear();
        DriveMapSet('C', driveC.path());
        control.SetNasMounter(std::unique_ptr<NasMounter>(new RecordingMounter(log)));
        AddUser("nas_admin", "n", 0);
        ASSERT_EQ(control.InitControl(), 0);
        ASSERT_TRUE(client.Login(control.GetClientModule()->GetPort(), "nas_admin", "n"));
        Calls();   // the reconnect at start
    }
    void TearDown() override
    {
        control.UninitControl();
        DrainCtrlQueue();
        DriveMapClear();
        unsetenv("DESKHUB_NAS_ROOT");
        ReloadServerSettings();
    }
    // The answer to one request: {code, result}, {0, 0} when none came.
    std::pair<int, int> Ask(const Datagram &request)
    {
        return client.AskResult("127.0.0.1", control.GetClientModule()->GetPort(), request,
                                testsupport::NasAnswerCodes(), 5000);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(log->lock);
        std::vector<std::string> out;
        out.swap(log->calls);
        return out;
    }
    std::string Row(const std::string &unit)
    {
        // Backslashes shown as slashes: the client program escapes them in its output.
        return Db().Scalar("SELECT concat(MNasID, '/', MMapped, '/', REPLACE(MMapPath, CHAR(92), '/')) FROM "
                           "orvserver.qmnetstorage WHERE MUnit=" + Quote(unit));
    }
    std::string Point(char letter) { return nasRoot.path() + "/" + std::string(1, letter); }

    testsupport::TempDir nasRoot{"nasroot"};
    testsupport::TempDir driveC{"nasC"};
    std::shared_ptr<MounterLog> log = std::make_shared<MounterLog>();
    CNVRControl control;
    TestClient client;
};

TEST_F(NasUnitsTest, AddModifyMapUnmapAndTheirRefusals)
{
    log->connectResult["\\\\nas\\bad"] = 1326;
    struct Step {
        Datagram request;
        int code, result;
    } steps[] = {
        {testsupport::NasRequest(0, 0, "../x", "\\\\nas\\video", "u", "p"), SRV_ADD_NAS_DONE, 1200},
        {testsupport::NasRequest(0, 0, "n:", "\\\\nas\\video", "u", "p"), SRV_ADD_NAS_DONE, 1200},
        {testsupport::NasRequest(0, 0, "C:", "\\\\nas\\video", "u", "p"), SRV_ADD_NAS_DONE, 85},
        {testsupport::NasRequest(0, 0, "P:", "\\\\nas\\bad", "u", "wrong"), SRV_ADD_NAS_DONE, 1326},
        {testsupport::NasRequest(0, 0, "N:", "\\\\nas\\video", "rec", "pw"), SRV_ADD_NAS_DONE, 0},
        {testsupport::NasRequest(0, 0, "N:", "\\\\nas\\other", "rec", "pw"), SRV_ADD_NAS_DONE, 85},
    };
    for (Step &s : steps)
        EXPECT_EQ(Ask(s.request), std::make_pair(s.code, s.result)) << GetText(s.request.data(), 1044, 12, 256);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"connect \\\\nas\\bad u wrong " + Point('P'),
                                                 "connect \\\\nas\\video rec pw " + Point('N')}));
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmnetstorage"), "1");
    std::string id = Db().Scalar("SELECT MNasID FROM orvserver.qmnetstorage WHERE MUnit='N:'");
    EXPECT_EQ(Row("N:"), id + "/1///nas/video");
    EXPECT_EQ(DriveFolder('N'), Point('N'));
    EXPECT_EQ(DriveIsMountPoint('N'), 1);
    EXPECT_EQ(DriveFolder('P'), "");

    // Modified in place to another unit and share: the row keeps its id.
    EXPECT_EQ(Ask(testsupport::NasRequest(1, atoi(id.c_str()), "M:", "\\\\nas\\other", "rec", "pw2")),
              std::make_pair((int)SRV_MODIFY_NAS_DONE, 0));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"disconnect " + Point('N') + " 0",
                                                 "connect \\\\nas\\other rec pw2 " + Point('M')}));
    EXPECT_EQ(Row("M:"), id + "/1///nas/other");
    EXPECT_EQ(DriveFolder('N'), "");
    EXPECT_EQ(DriveFolder('M'), Point('M'));

    // A modification that fails connects the old share again (after its
    // answer); the row stays.
    EXPECT_EQ(Ask(testsupport::NasRequest(1, atoi(id.c_str()), "M:", "\\\\nas\\bad", "x", "y")),
              std::make_pair((int)SRV_MODIFY_NAS_DONE, 1326));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(log->lock);
            return log->calls.size() == 3;
        },
        std::chrono::seconds(3)));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"disconnect " + Point('M') + " 0", "connect \\\\nas\\bad x y " +
                                                 Point('M'), "connect \\\\nas\\other rec pw2 " + Point('M')}));
    EXPECT_EQ(Row("M:"), id + "/1///nas/other");
    EXPECT_EQ(Ask(testsupport::NasRequest(1, 9999, "M:", "\\\\nas\\other")),
              std::make_pair((int)SRV_MODIFY_NAS_DONE, -1));

    // Unmap and map by the stored row.
    EXPECT_EQ(Ask(testsupport::NasRequest(4, atoi(id.c_str()), "M:")), std::make_pair((int)SRV_UNMAPPED_NAS_DONE, 0));
    EXPECT_EQ(Row("M:"), id + "/0///nas/other");
    EXPECT_EQ(Ask(testsupport::NasRequest(3, atoi(id.c_str()), "M:", "\\\\nas\\other", "rec", "pw2")),
              std::make_pair((int)SRV_MAPPED_NAS_DONE, 0));
    EXPECT_EQ(Row("M:"), id + "/1///nas/other");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"disconnect " + Point('M') + " 0",
                                                 "connect \\\\nas\\other rec pw2 " + Point('M')}));
    // An unknown operation gets no answer: the request behind it is answered first.
    client.Send(control.GetClientModule()->GetPort(), testsupport::NasRequest(7, atoi(id.c_str()), "M:"));
    client.Send(control.GetClientModule()->GetPort(), EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
    std::vector<int> codes = testsupport::NasAnswerCodes();
    codes.push_back(SRV_LOGICAL_DRIVES);
    EXPECT_EQ(client.ExpectCode(codes), SRV_LOGICAL_DRIVES);
}

TEST_F(NasUnitsTest, DeleteRemovesTheStoredUnitsRowsBeforeLettingItGo)
{
    ASSERT_EQ(Ask(testsupport::NasRequest(0, 0, "N:", "\\\\nas\\video", "rec", "pw")),
              std::make_pair((int)SRV_ADD_NAS_DONE, 0));
    std::string id = Db().Scalar("SELECT MNasID FROM orvserver.qmnetstorage WHERE MUnit='N:'");
    for (const char *path : {"N:\\ORV Server\\Gate+1\\QM_Record\\2019-10-18\\a.avi", "N:\\elsewhere.avi",
                             "C:\\ORV Server\\Gate+1\\QM_Record\\2019-10-18\\b.avi"})
        Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath) VALUES (1, 'f', " +
                 Quote(path) + ")");
    Calls();

    // The unit that cannot be let go keeps its row and its recordings' rows.
    log->disconnectResult[Point('N')] = 85;
    EXPECT_EQ(Ask(testsupport::NasRequest(2, atoi(id.c_str()), "N:")), std::make_pair((int)SRV_DELETE_NAS_DONE, 85));
    EXPECT_EQ(Row("N:"), id + "/1///nas/video");
    log->disconnectResult.clear();

    // The request names C:, the row N:: the row's unit is the one that goes.
    EXPECT_EQ(Ask(testsupport::NasRequest(2, atoi(id.c_str()), "C:", "", "", "", true)),
              std::make_pair((int)SRV_DELETE_NAS_DONE, 0));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"disconnect " + Point('N') + " 2", "disconnect " + Point('N') + " 0"}));
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFilePath LIKE 'N:%'"), "0");
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFilePath LIKE 'C:%'"), "1");
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmnetstorage"), "0");
    EXPECT_EQ(DriveFolder('N'), "");
    EXPECT_EQ(DriveFolder('C'), driveC.path());
    // A unit that is gone: the failed deletion is answered too.
    EXPECT_EQ(Ask(testsupport::NasRequest(2, atoi(id.c_str()), "N:")), std::make_pair((int)SRV_DELETE_NAS_DONE, -1));
}

TEST_F(NasUnitsTest, ScanListsAnUnmountedUnitAsEmpty)
{
    ASSERT_EQ(Ask(testsupport::NasRequest(0, 0, "N:", "\\\\nas\\video", "rec", "pw")),
              std::make_pair((int)SRV_ADD_NAS_DONE, 0));
    client.Send(control.GetClientModule()->GetPort(), EncodeCodeOnly(CLT_PARTITION_SCAN));
    Datagram a = client.Expect({SRV_PARTITION_SCAN_DONE}, 5000);
    ASSERT_EQ(a.size(), (size_t)SIZE_PARTITION_SCAN_DONE);
    EXPECT_EQ(GetText(a.data(), (int)a.size(), 4, 256), "MTotalDir");
    std::string total = Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MTotalDir'");
    // The recording mounter mounts nothing: N: is listed without being read.
    EXPECT_TRUE(std::regex_match(total, std::regex("C:\\*[0-9]+\\.[0-9]\\*[0-9]+\\.[0-9];N:\\*0\\.0\\*0\\.0"))) << total;
}

} // namespace
