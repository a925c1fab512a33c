// The server control against the private database: start and stop, the
// default password, the teardown of a failed start, the user refresh, the
// queued record-file deletion and the log retention.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CClientMutualModule.h"
#include "CNVRControl.h"
#include "CQMLogModule.h"
#include "CRegistryHelper.h"
#include "CoreTestFixture.h"
#include "DriveMap.h"
#include "LiveTransmit.h"
#include "StreamrelayNames.h"

using namespace coretest;

namespace {

// Gives a test its own ports and an empty control queue, but leaves the start to the test, so that
// users, rows and drive mappings can be put in place before InitControl reads them.
class ServerControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerEnvironment(testsupport::FreePort());
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
                 std::to_string(testsupport::FreePort()) + "')");
        DrainCtrlQueue();
    }
    void TearDown() override
    {
        // Also runs after tests that stopped the control themselves or never got it started; the
        // call then returns -1 and changes nothing they rely on.
        control.UninitControl();
        DrainCtrlQueue();
    }
    // Asks the module on each call because the port can change while the server runs. Call it only
    // after a successful InitControl: without one there is no client module and the pointer is
    // null.
    int ServerPort() { return control.GetClientModule()->GetPort(); }
    CNVRControl control;
};

TEST_F(ServerControlTest, StartStopAndTheDefaultPassword)
{
    AddUser("sc_nopw", "", 0);
    EXPECT_EQ(control.UninitControl(), -1);        // never started
    ASSERT_EQ(control.InitControl(), 0);
    EXPECT_EQ(control.InitControl(), -1);          // already started
    // The start writes the default password into the row of a user who has none, so the login and
    // the RTSP requests below must use it.
    EXPECT_EQ(Db().Scalar("SELECT MPassword FROM orvserver.qmuser WHERE MUsername='sc_nopw'"),
              GetServerSettings().defaultUserPassword);
    EXPECT_EQ(Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MServerIP'"),
              FirstHostAddress(true));
    TestClient client;
    EXPECT_TRUE(client.Login(ServerPort(), "sc_nopw", GetServerSettings().defaultUserPassword));
    // The RTSP server runs on its setting and knows the user by the default
    // password: an unknown name is not found, a wrong password is refused.
    int rtsp = GetServerSettings().rtspPort;
    // OPTIONS is answered without a user name, which makes it a plain check that the server is
    // listening.
    EXPECT_EQ(RtspStatus("OPTIONS", rtsp, "main1"), 200);
    // 404 means that the user was accepted and only the stream is unknown. The other tests use it
    // as the sign of a valid password, against 401 for a refused one.
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_nopw", GetServerSettings().defaultUserPassword), 404);
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_nopw", "wrong"), 401);
    EXPECT_EQ(control.UninitControl(), 0);
    EXPECT_FALSE(g_DBConfig.IsOpen());
    // The RTSP server is freed with the server.
    EXPECT_EQ(RtspStatus("OPTIONS", rtsp, "main1"), 0);
    EXPECT_EQ(control.UninitControl(), -1);
}

TEST_F(ServerControlTest, FailedClientModuleStartTearsDown)
{
    // Take the discovery port so the client module cannot start.
    CUdpSocket holder;
    int port = testsupport::FreePort();
    // The socket has to stay bound until InitControl has returned, so it lives to the end of the
    // test.
    ASSERT_EQ(holder.Bind(port), 0);
    setenv("DESKHUB_DISCOVERY_PORT", std::to_string(port).c_str(), 1);
    // The settings are read again so that the start picks up the port just put into the
    // environment.
    ReloadServerSettings();
    EXPECT_EQ(control.InitControl(), -1);
    // By now the start had gone part of the way. All of it must be undone: the database closed,
    // both modules gone and the control free to report that it is not started.
    EXPECT_FALSE(control.IsInited());
    EXPECT_FALSE(g_DBConfig.IsOpen());
    EXPECT_EQ(control.GetClientModule(), nullptr);
    EXPECT_EQ(control.GetCameraModule(), nullptr);
    // No RTSP server is left behind.
    EXPECT_EQ(RtspStatus("OPTIONS", GetServerSettings().rtspPort, "main1"), 0);
}

TEST_F(ServerControlTest, UserRefreshDropsChangedDeletedAndDemotedUsers)
{
    AddUser("sc_keep", "k", 0);
    AddUser("sc_pw", "old", 0);
    AddUser("sc_gone", "g", 0);
    AddUser("sc_demote", "d", 0);
    ASSERT_EQ(control.InitControl(), 0);
    CClientMutualModule *m = control.GetClientModule();
    TestClient keep, pw, gone, demote;
    ASSERT_TRUE(keep.Login(ServerPort(), "sc_keep", "k"));
    ASSERT_TRUE(pw.Login(ServerPort(), "sc_pw", "old"));
    ASSERT_TRUE(gone.Login(ServerPort(), "sc_gone", "g"));
    ASSERT_TRUE(demote.Login(ServerPort(), "sc_demote", "d"));
    // Emptied after the logins, so that the rows counted below come from the refresh.
    Db().Sql("DELETE FROM orvserver.qmlog");
    Db().Sql("UPDATE orvserver.qmuser SET MPassword='new' WHERE MUsername='sc_pw'");
    Db().Sql("DELETE FROM orvserver.qmuser WHERE MUsername='sc_gone'");
    Db().Sql("UPDATE orvserver.qmuser SET MAuthority=2 WHERE MUsername='sc_demote'");
    // The tables were changed behind the server's back; this message makes it compare its
    // logged-in clients with them. It comes from the one user whose row is unchanged.
    keep.Send(ServerPort(), EncodeCodeOnly(CLT_USER_CHANGED));
    // Four clients are logged in and three must go: the one with a new password, the deleted one
    // and the one whose authority went from 0 to 2.
    ASSERT_TRUE(testsupport::WaitFor([&] { return m->GetClientCount() == 1; }, std::chrono::seconds(5)));
    // A count of 1 does not tell who stayed, so the remaining client is looked up by its address.
    EXPECT_GE(m->GetClientIDByAddr("127.0.0.1", keep.port()), 0);
    // The deletion is logged once, with the deleted user as the detail and the client that sent
    // the message as the user.
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MFun=10 AND MObject=0 AND MDetail='sc_gone' "
                          "AND MUsername='sc_keep(IP: 127.0.0.1 )'"),
              "1");
    // The changed password is the one that works now, for logins and for RTSP.
    EXPECT_FALSE(pw.Login(ServerPort(), "sc_pw", "old"));
    EXPECT_TRUE(pw.Login(ServerPort(), "sc_pw", "new"));
    int rtsp = GetServerSettings().rtspPort;
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_pw", "old"), 401);
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_pw", "new"), 404);
    // The deleted user is refused with the password that used to work, while the unchanged one
    // below still gets through to the 404.
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_gone", "g"), 401);
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_keep", "k"), 404);
}

TEST_F(ServerControlTest, UserDeletedAndAddedAgainUnderItsNameKeepsItsRtspAccess)
{
    AddUser("sc_admin", "a", 0);
    AddUser("sc_again", "same", 0);
    // A marker left by an earlier run would be known from the start and end the wait below before
    // the refresh had happened.
    Db().Sql("DELETE FROM orvserver.qmuser WHERE MUsername='sc_marker'");
    ASSERT_EQ(control.InitControl(), 0);
    TestClient admin;
    ASSERT_TRUE(admin.Login(ServerPort(), "sc_admin", "a"));
    int rtsp = GetServerSettings().rtspPort;
    // Shows that the user had access before the refresh, so that the same check afterwards means
    // it was kept.
    ASSERT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_again", "same"), 404);
    // A new row (a new MUserID) with the old name and password; the marker,
    // added after it, shows when the refresh is through.
    AddUser("sc_again", "same", 0);
    AddUser("sc_marker", "m", 0);
    admin.Send(ServerPort(), EncodeCodeOnly(CLT_USER_CHANGED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return RtspStatus("DESCRIBE", rtsp, "main1", "sc_marker", "m") == 404; },
                                     std::chrono::seconds(5)));
    // The old row's user is removed and the new row's user added under one name. If the removal
    // came last, it would take the new access away and this would be 401.
    EXPECT_EQ(RtspStatus("DESCRIBE", rtsp, "main1", "sc_again", "same"), 404);
    TestClient again;
    EXPECT_TRUE(again.Login(ServerPort(), "sc_again", "same"));
}

TEST_F(ServerControlTest, QueuedRecordFilesAreDeletedWithTheirRows)
{
    testsupport::TempDir drive("driveC");
    ASSERT_EQ(DriveMapSet('C', drive.path()), 0);
    const std::string day = "ORV Server/Gate+1/QM_Record/2019-10-18";
    std::string folder = drive.path();
    // Makes the folders from the top down, as mkdir creates one level at a time. The slashes are
    // found at 10, 17 and 27; the fourth search finds none, so substr takes the whole path and the
    // loop ends after that mkdir.
    for (size_t at = 0; at != std::string::npos;) {
        at = day.find('/', at + 1);
        mkdir((folder + "/" + day.substr(0, at)).c_str(), 0755);
    }
    ASSERT_TRUE(testsupport::WriteFile(drive / (day + "/a.avi"), "x"));
    mkdir((drive / (day + "/locked.avi")).c_str(), 0755);   // a folder: unlink fails while it exists
    // Outside the recording layout: a row any client may write never deletes it.
    ASSERT_TRUE(testsupport::WriteFile(drive / "precious.txt", "x"));
    // Returns the highest id as that of the row just added, which holds because the server is not
    // running yet and nothing else inserts rows.
    auto addRow = [](const std::string &path) {
        Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath) VALUES (1, 'f', " +
                 Quote(path) + ")");
        return std::stoi(Db().Scalar("SELECT max(MFileID) FROM orvserver.qmrecordfile"));
    };
    // Rows store paths with a drive letter and backslashes; the drive map above leads C: to the
    // temporary folder.
    const std::string stored = "C:\\ORV Server\\Gate+1\\QM_Record\\2019-10-18\\";
    int present = addRow(stored + "a.avi");
    int missing = addRow(stored + "gone.avi");
    int locked = addRow(stored + "locked.avi");
    int outside = addRow("C:\\precious.txt");
    // Starts like a recording, but the three ".." climb over QM_Record, Gate+1 and ORV Server back
    // to the drive's root, to the same file as the row before.
    int climbing = addRow("C:\\ORV Server\\Gate+1\\QM_Record\\..\\..\\..\\precious.txt");
    AddUser("sc_del", "d", 0);
    ASSERT_EQ(control.InitControl(), 0);
    TestClient client;
    ASSERT_TRUE(client.Login(ServerPort(), "sc_del", "d"));
    for (int id : {present, missing, locked, outside, climbing})
        client.Send(ServerPort(), EncodeIntRequest(CLT_DELETE_RECORD_FILE, id));
    auto rows = [&](int id) {
        return Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFileID=" + std::to_string(id));
    };
    // The row of a file that is already gone is deleted too, since there is nothing left to remove
    // from the disk.
    ASSERT_TRUE(testsupport::WaitFor([&] { return rows(present) == "0" && rows(missing) == "0"; },
                                     std::chrono::seconds(5)));
    EXPECT_NE(access((drive / (day + "/a.avi")).c_str(), F_OK), 0);
    // Rows that stay give no event to wait for, so the requests sent last get some time to be
    // handled before the rows are counted.
    usleep(300 * 1000);
    // The row outlives a failed unlink, so the file does not stay on the disk without a row that
    // names it.
    EXPECT_EQ(rows(locked), "1");
    EXPECT_EQ(rows(outside), "1");
    EXPECT_EQ(rows(climbing), "1");
    EXPECT_EQ(access((drive / "precious.txt").c_str(), F_OK), 0);
    // The map is shared by the tests and would otherwise keep pointing at a folder that is removed
    // with this test.
    DriveMapClear();
}

TEST_F(ServerControlTest, LogicalDrivesAnswerListsTheMappedLetters)
{
    DriveMapClear();
    DriveMapSet('C', "/tmp");
    DriveMapSet('E', "/var/tmp");
    AddUser("sc_drv", "d", 0);
    ASSERT_EQ(control.InitControl(), 0);
    TestClient client;
    ASSERT_TRUE(client.Login(ServerPort(), "sc_drv", "d"));
    client.Send(ServerPort(), EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
    Datagram a = client.Expect({SRV_LOGICAL_DRIVES});
    // Four bytes of code and 512 bytes for the list.
    ASSERT_EQ(a.size(), 516u);
    // Two bytes per character: "C:\" and "E:\" each end with a zero character, and one more zero
    // character ends the list. These are 18 bytes from offset 4.
    const uint8_t want[] = {'C', 0, ':', 0, '\\', 0, 0, 0, 'E', 0, ':', 0, '\\', 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&a[4], want, sizeof want), 0);
    DriveMapClear();
}

TEST_F(ServerControlTest, PortChangeMovesTheSocketAndTellsThePreviousPort)
{
    AddUser("sc_port", "p", 0);
    ASSERT_EQ(control.InitControl(), 0);
    int previous = ServerPort();
    // One client asks for the change and the other only listens, which shows that the notice is
    // not just an answer to the sender.
    TestClient client, other;
    ASSERT_TRUE(client.Login(previous, "sc_port", "p"));
    ASSERT_TRUE(other.Login(previous, "sc_port", "p"));
    Db().Sql("DELETE FROM orvserver.qmlog");
    int next = testsupport::FreePort();
    client.Send(previous, EncodeSetServerPort(next));
    Datagram a = other.Expect({SRV_SERVER_PORT_CHANGED}, 5000);
    ASSERT_EQ(a.size(), 12u);
    // After the code come the result at 4, with 0 for success, and the port the server has just
    // left at 8.
    EXPECT_EQ(GetInt(a.data(), 12, 4), 0);
    EXPECT_EQ(GetInt(a.data(), 12, 8), previous);
    EXPECT_EQ(ServerPort(), next);
    // Waits because the row may be written after the notice has gone out.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MServerPort'") ==
                     std::to_string(next); },
        std::chrono::seconds(3)));
    char stored[32] = {0};
    // The port is kept in a second place besides the database, as text under the server's settings
    // key, and both must agree.
    CRegistryHelper::GetStringValue(HKEY_LOCAL_MACHINE, SERVER_SETTINGS_KEY, "ServerPort", "", stored, sizeof stored);
    EXPECT_EQ(std::string(stored), std::to_string(next));
    EXPECT_EQ(Db().Scalar("SELECT concat(MFun, '/', MObject, '/', MDetail) FROM orvserver.qmlog"),
              "17/2/" + std::to_string(next));
    // The clients stay logged in on the new port.
    client.Send(next, EncodeCodeOnly(CLT_GET_LOGICAL_DRIVES));
    EXPECT_FALSE(client.Expect({SRV_LOGICAL_DRIVES}).empty());
}

// The automatic log-on has no counterpart here: setting it answers as a first
// value that could not be written, reading it says off. A test mail without
// settings fails into MSmtpTest.
TEST_F(ServerControlTest, AutomaticLogOnIsNeverSetAndATestMailWithoutServerFails)
{
    AddUser("sc_stub", "s", 0);
    // Starts at 1 so that the 0 awaited below can only come from the failed test mail.
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSmtpTest', '1')");
    Db().Sql("UPDATE orvserver.qmsmtp SET MSMTPServer='', MSenderAddr='', MRecieverAddr='' WHERE MSMTPID=1");
    ASSERT_EQ(control.InitControl(), 0);
    TestClient client;
    ASSERT_TRUE(client.Login(ServerPort(), "sc_stub", "s"));

    client.Send(ServerPort(), EncodeCodeOnly(CLT_SMTP_TEST));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName='MSmtpTest'") == "0"; },
        std::chrono::seconds(3)));

    client.Send(ServerPort(), EncodeSetAutoLogin(1, "u", "p"));
    Datagram a = client.Expect({SRV_SET_AUTOLOGIN_DONE});
    ASSERT_EQ(a.size(), 8u);
    // The result at offset 4 is 1 here, not the 0 that a successful port change reports.
    EXPECT_EQ(GetInt(a.data(), 8, 4), 1);
    client.Send(ServerPort(), EncodeCodeOnly(CLT_GET_AUTOLOGIN));
    a = client.Expect({SRV_AUTOLOGIN_INFO});
    // Code and flag take 8 bytes and the two texts 256 each, at 8 and 264, which makes 520.
    ASSERT_EQ(a.size(), 520u);
    EXPECT_EQ(GetInt(a.data(), 520, 4), 0);
    EXPECT_EQ(GetText(a.data(), 520, 8, 256), "");
    EXPECT_EQ(GetText(a.data(), 520, 264, 256), "");
}

struct ProcessCounts {
    int threads = 0, fds = 0, sockets = 0;
};

// Counts the threads, open descriptors and sockets of this process from /proc. Two calls can be
// compared directly because the descriptor that the count itself opens is taken off again.
ProcessCounts CountProcess()
{
    ProcessCounts c;
    std::string out;
    // The process id is spelled out because "self" would mean the ls process. The output has one
    // line per thread, so the line ends are counted.
    testsupport::RunCommand({"ls", "/proc/" + std::to_string(getpid()) + "/task"}, &out);
    for (char ch : out)
        c.threads += ch == '\n';
    DIR *d = opendir("/proc/self/fd");
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        c.fds++;
        // readlink adds no terminating zero; the zeroed buffer and the size less one make sure
        // there is one for strncmp.
        char link[256] = {0};
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        // The link of a socket reads "socket:[" and a number, so the prefix is enough.
        if (readlink(path.c_str(), link, sizeof link - 1) > 0 && strncmp(link, "socket:", 7) == 0)
            c.sockets++;
    }
    closedir(d);
    c.fds--;   // the directory stream itself
    return c;
}

TEST_F(ServerControlTest, TenStartsAndStopsLeaveNothingBehind)
{
    AddUser("sc_cycle", "c", 0);
    {
        CNVRControl warm;   // one-time set-up of the database client library
        ASSERT_EQ(warm.InitControl(), 0);
        warm.UninitControl();
    }
    ProcessCounts before = CountProcess();
    // Each round uses its own control and client, and the client is still logged in when the
    // server stops. Both are destroyed at the end of the round, so their sockets do not reach the
    // second count.
    for (int i = 0; i < 10; i++) {
        CNVRControl c;
        ASSERT_EQ(c.InitControl(), 0) << "start " << i;
        TestClient client;
        ASSERT_TRUE(client.Login(c.GetClientModule()->GetPort(), "sc_cycle", "c"));
        ASSERT_EQ(c.UninitControl(), 0);
    }
    ProcessCounts after = CountProcess();
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_EQ(after.sockets, before.sockets);
    EXPECT_EQ(after.fds, before.fds);
}

// Works on the log module with just the database open and no server running. The log starts empty,
// so the tests can count rows without telling theirs from others.
class LogRetentionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerEnvironment(testsupport::FreePort());
        ASSERT_TRUE(OpenDatabase());
        Db().Sql("DELETE FROM orvserver.qmlog");
    }
    void TearDown() override { g_DBConfig.Close(); }
    void AddRow(int type, int daysAgo)
    {
        // The database works out the date from its own clock; the age also goes into the detail,
        // as "d4" for four days.
        Db().Sql("INSERT INTO orvserver.qmlog (MLogType, MFun, MObject, MDetail, MUsername, MLogDate, MLogTime) "
                 "VALUES (" + std::to_string(type) + ", 0, -1, 'd" + std::to_string(daysAgo) +
                 "', '', DATE_FORMAT(NOW() - INTERVAL " + std::to_string(daysAgo) +
                 " DAY, '%Y-%m-%d'), DATE_FORMAT(NOW(), '%H:%i:%s'))");
    }
    std::string Count(int type)
    {
        return Db().Scalar("SELECT count(*) FROM orvserver.qmlog WHERE MLogType=" + std::to_string(type));
    }
};

TEST_F(LogRetentionTest, IndexesMapToDaysAndTypesStayApart)
{
    // The argument is an index into a table of periods, not a number of days: 0 keeps rows for
    // ever, 1 is 3 days, 5 is 60, and an index past the end gives -1.
    EXPECT_EQ(LogRetentionDays(0), 0);
    EXPECT_EQ(LogRetentionDays(1), 3);
    EXPECT_EQ(LogRetentionDays(5), 60);
    EXPECT_EQ(LogRetentionDays(6), -1);
    for (int type : {0, 1}) {
        AddRow(type, 2);
        AddRow(type, 4);
        AddRow(type, 8);
    }
    // Nothing is deleted for index 0, an index out of range or an unknown type; the count of 3
    // below confirms it.
    EXPECT_EQ(g_LogModule.DeleteOldLog(0, 0), -1);
    EXPECT_EQ(g_LogModule.DeleteOldLog(0, 6), -1);
    EXPECT_EQ(g_LogModule.DeleteOldLog(3, 1), -1);
    EXPECT_EQ(Count(0), "3");
    // Of the rows that are 2, 4 and 8 days old, the last one goes.
    EXPECT_EQ(g_LogModule.DeleteOldLog(0, 2), 0);     // 7 days
    EXPECT_EQ(Count(0), "2");
    // The parameters hold indexes as well, one for each log type.
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MEventLogSaveDay', '1'), "
             "('MAlarmLogSaveDay', '0')");
    // Of the event rows of 2 and 4 days the older one goes; the three alarm rows stay.
    g_LogModule.DeleteOldLogs();                      // 3 days for events, alarms for ever
    EXPECT_EQ(Count(0), "1");
    EXPECT_EQ(Count(1), "3");
    Db().Sql("DELETE FROM orvserver.qmparam WHERE MName IN ('MEventLogSaveDay', 'MAlarmLogSaveDay')");
}

TEST_F(LogRetentionTest, WriteLogRows)
{
    // A null detail is refused and writes no row, while an empty detail or a null user is stored
    // as empty text. The query below therefore finds a single row.
    EXPECT_EQ(g_LogModule.WriteLog(0, 11, 7, NULL, "u"), -1);
    EXPECT_EQ(g_LogModule.WriteLog(0, 11, 7, "", NULL), 0);
    EXPECT_EQ(Db().Scalar("SELECT concat(MFun, '/', MObject, '/', MUsername, '/') FROM orvserver.qmlog"), "11/7//");
    // The quotes must arrive in the table unchanged, so they have to be escaped in the statement.
    // The row gets log type 1 and function 6, with the second argument as its object.
    EXPECT_EQ(g_LogModule.WriteAlarmLog("Cam 'one'", 1), 0);
    EXPECT_EQ(Db().Scalar("SELECT concat(MLogType, '/', MFun, '/', MObject, '/', MDetail) FROM orvserver.qmlog "
                          "WHERE MLogType=1"),
              "1/6/1/Cam 'one'");
}

} // namespace
