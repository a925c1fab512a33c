// The recording download against a real deskhub: the FTP service it starts
// serves a recording of its unit C to the client's queue with both programs'
// default account, by the remote names the client builds from MFilePath.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "BackupImport.h"
#include "CMySQLConfig.h"
#include "DeskhubProcess.h"
#include "RecordDownload.h"
#include "TestDatabase.h"

using namespace clientcore;
using namespace std::chrono_literals;

TEST(RecordingDownloadE2E, DeskhubsFtpServiceServesItsRecordingsToTheQueue)
{
    e2e::DeskhubProcess hub;
    ASSERT_TRUE(hub.Start()) << hub.Log();
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::PortAccepts(hub.ftpPort()); }, 20s)) << hub.Log();
    // A recording as the server stores it on unit C.
    const std::string unit = hub.dir() / "data/C";
    const char name[] = "gate+1_20240305-100000_4_60.avi";
    ASSERT_EQ(0, testsupport::RunCommand({"mkdir", "-p", unit + "/ORV Server/rec"}));
    const std::string bytes(200 * 1024, 'v');
    ASSERT_TRUE(testsupport::WriteFile(unit + "/ORV Server/rec/" + name, bytes));

    testsupport::TestDatabase &db = testsupport::TestDatabase::Shared();
    ASSERT_EQ(0, db.Truncate({"qmimport", "qmrecordfile"}, "orvclient"));
    CMySQLConfig local;
    ASSERT_TRUE(db.OpenConfig(local, "orvclient"));
    testsupport::TempDir dl("dl");
    ASSERT_EQ(0, local.DBSetParam("MFtpDLDir", dl.path().c_str()));
    FtpAccount account = ReadFtpAccount();   // the installed defaults, as deskhub's
    account.port = hub.ftpPort();
    CRecordDownload q(&local, [](int serverId, std::string *host) {
        *host = "127.0.0.1";
        return serverId == 1;
    }, account);
    q.Start();
    RecFileForDL item;
    item.serverId = 1;
    item.row.MFileID = 5;
    item.row.MType = 4;
    snprintf(item.row.MFileName, sizeof item.row.MFileName, "%s", name);
    snprintf(item.row.MFilePath, sizeof item.row.MFilePath, "C:\\ORV Server\\rec\\%s", name);
    snprintf(item.row.MStartDate, sizeof item.row.MStartDate, "2024-03-05 10:00:00");
    snprintf(item.row.MStopDate, sizeof item.row.MStopDate, "2024-03-05 10:01:00");
    item.row.MDuration = 60;
    DownloadBatchSpec spec;
    spec.camera = "gate";
    uint32_t stamp = 0;
    ASSERT_EQ(0, q.Enqueue(spec, {item}, &stamp));
    DownloadBatchState s;
    ASSERT_TRUE(testsupport::WaitFor([&] { return q.Batch(stamp, &s) && s.ended; }, 30s));
    EXPECT_EQ("Success!", s.endText) << testsupport::ReadFile(hub.dir() / "data/FTP/hubftp.log");
    EXPECT_EQ(bytes, testsupport::ReadFile(s.folder + name));
    EXPECT_TRUE(q.IsFileDownloaded("gate", name));
    q.Stop();
    // The batch folder imports: the span from its file.
    ASSERT_EQ(0, ImportBackupFolder(local, s.folder));
    EXPECT_EQ("2024-03-05 10:00:00|2024-03-05 10:01:00",
              db.Scalar("SELECT CONCAT_WS('|', MStartTime, MEndTime) FROM orvclient.qmimport WHERE MDevID = " +
                        std::to_string((int)stamp)));
}
