// NAS units through request 82 on a real deskhub: the share is checked by the
// real smbclient against smbd; mount.cifs is a recording stand-in (this
// kernel has no CIFS) that bind-mounts the share's folder, with deskhub in a
// mount namespace of its own. Root only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <thread>

#include "PeripheryE2E.h"
#include "TestCamera.h"

using namespace e2e;

namespace {

const char kFakeMount[] = PEERS_DIR "/fakemount/fake_mount_cifs.py";

std::string Param(const std::string &name)
{
    return Db().Scalar("SELECT MValue FROM orvserver.qmparam WHERE MName=" + Quote(name));
}

// Regular files below a folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string &folder)
{
    std::string out;
    // The doubled backslash passes "\n" on as two characters, which find itself turns into a line
    // break.
    testsupport::RunCommand({"find", folder, "-type", "f", "-printf", "%P\\n"}, &out);
    std::vector<std::string> files;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        files.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    // find lists in directory order, which is not fixed, so the names are sorted.
    std::sort(files.begin(), files.end());
    return files;
}

class NasE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::IsRoot())
            GTEST_SKIP() << "needs root: smbd needs a system user, and mounting needs root";
        FreshServerPort();
        AddUser("nas_admin", "n", 0);
        Db().Sql("DELETE FROM orvserver.qmnetstorage");
        Db().Sql("DELETE FROM orvserver.qmrecordfile");
    }
    void TearDown() override
    {
        // The database outlives the test. A unit or a save folder on N: left behind would have
        // later servers record to a place that is not there.
        Db().Sql("DELETE FROM orvserver.qmnetstorage");
        Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'C:')");
        Db().Sql("TRUNCATE TABLE orvserver.qmipc; TRUNCATE TABLE orvserver.qmschedule; "
                 "TRUNCATE TABLE orvserver.qmtimeslice; TRUNCATE TABLE orvserver.qmipcschedule; "
                 "TRUNCATE TABLE orvserver.qmrecordfile");
    }
    // Returns the code of the answer and then its result. Comparing the pair checks both that the
    // answer is of the right kind for the request and how the request ended.
    std::pair<int, int> Ask(TestClient &client, const DeskhubProcess &server, const Datagram &request)
    {
        return client.AskResult("127.0.0.1", server.port(), request, testsupport::NasAnswerCodes(), 20000);
    }
    // A camera recording all the time onto N:.
    void RecordOntoN(const testcam::TestCamera &cam)
    {
        // Recordings go to N:, which at the start of the server is not yet mapped; the camera can
        // record only after the unit has been added.
        for (const char *sql : {"REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'N:')",
                                "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MDirFreeSpace', '100')",
                                "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MAutoDeleteFile', '0')",
                                "REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MRecordLength', '30')"})
            Db().Sql(sql);
        Db().Sql("TRUNCATE TABLE orvserver.qmipc; TRUNCATE TABLE orvserver.qmschedule; "
                 "TRUNCATE TABLE orvserver.qmtimeslice; TRUNCATE TABLE orvserver.qmipcschedule");
        Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MUserName, "
                 "MPassword, MEnable, MProtocol, MIndex) VALUES (1, 'Gate', 0, '" + cam.Url("h264main") +
                 "', '', '127.0.0.1', '', '', 1, 1, -1)");
        // A range this wide makes the schedule valid on whatever day the test runs.
        Db().Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
                 "MAlarmOrRcd, MEventID) VALUES (1, 'all', '2000-01-01', '2099-12-31', 1, 1, 0)");
        // One slice per weekday, 0 to 6, each from 00:00:00 to 23:59:59, so recording does not
        // depend on the hour of the run either.
        for (int d = 0; d < 7; ++d)
            Db().Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, MStartSecond, "
                     "MStopHour, MStopMinute, MStopSecond) VALUES (1, " + std::to_string(d) + ", 0, 0, 0, 23, 59, 59)");
        // The link between schedule 1 and camera 1; without it neither would have an effect on the
        // other.
        Db().Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, 1)");
    }
};

TEST_F(NasE2E, SharesAreCheckedMountedRecordedIntoAndDeletedWithTheirRecordings)
{
    SmbPeer smb;
    ASSERT_TRUE(smb.Start()) << smb.Log();
    testcam::TestCamera cam;
    ASSERT_TRUE(cam.Start()) << cam.error();
    // Done before the server starts, so that it finds the camera and its schedule on its first
    // read.
    RecordOntoN(cam);
    testsupport::TempDir record("mountrec");
    DeskhubProcess server;
    // Private propagation keeps the mounts made by the server out of the rest of the system, and
    // they vanish with its namespace even if the test fails midway.
    ASSERT_TRUE(server.Start({{"DESKHUB_MOUNT_CIFS", kFakeMount},
                              {"DESKHUB_SMB_PORT", std::to_string(smb.port())},
                              {"FAKE_CIFS_ROOT", smb.share()},
                              {"FAKE_CIFS_RECORD", record.path()}},
                             {"unshare", "--mount", "--propagation", "private"}))
        << server.Log();
    std::string point = server.dir() / "data/nas/N";
    std::string credFolder = server.dir() / "data/nas-cred";
    // The share's folder as smbd serves it. Looking here shows what was written through the unit,
    // although the mount itself cannot be seen from the test.
    std::string video = smb.share() + "/video";
    TestClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.port(), "nas_admin", "n"), SRV_LOGIN_SUCCESS);
    // The steps below wait for many seconds at a time, and the same login has to last through
    // them.
    client.KeepAlive("127.0.0.1", server.port());

    // Refused before anything is mounted: the unit, the logon and the share
    // are checked first (the stand-in is never called).
    struct Refusal {
        std::string unit, path, password;
        // The number the client gets for each reason: 1200 for a unit that is no drive letter,
        // 1326 for a wrong password, 53 for a share or folder that does not exist, 85 for a unit
        // already in use, as C: is.
        int result;
    } refusals[] = {
        {"../x", "\\\\127.0.0.1\\video", smb.password, 1200},
        {"N:", "\\\\127.0.0.1\\video", "wrong", 1326},
        {"N:", "\\\\127.0.0.1\\nosuch", smb.password, 53},
        {"N:", "\\\\127.0.0.1\\video\\missing", smb.password, 53},
        {"C:", "\\\\127.0.0.1\\video", smb.password, 85},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(Ask(client, server, testsupport::NasRequest(0, 0, r.unit, r.path, "root", r.password)),
                  std::make_pair((int)SRV_ADD_NAS_DONE, r.result))
            << r.unit << " " << r.path << "\n" << server.Log();
    EXPECT_TRUE(Entries(record.path()).empty());
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmnetstorage"), "0");

    // Added: checked, then mounted with an argument array and a 0600
    // credentials file that is gone afterwards.
    MakeFolders(video + "/cams");
    // The path is given with forward slashes this time and leads to a folder inside the share.
    // That folder has to exist by now, or the answer would be 53 as above.
    ASSERT_EQ(Ask(client, server, testsupport::NasRequest(0, 0, "N:", "//127.0.0.1/video/cams", "root", smb.password)),
              std::make_pair((int)SRV_ADD_NAS_DONE, 0))
        << server.Log();
    // The later requests name the unit by this number.
    std::string id = Db().Scalar("SELECT MNasID FROM orvserver.qmnetstorage WHERE MUnit='N:'");
    ASSERT_EQ(Entries(record.path()), std::vector<std::string>{"call-1"});
    std::string args = testsupport::ReadFile(record / "call-1/args");
    std::regex expected(std::string("^") + kFakeMount + "\n//127\\.0\\.0\\.1/video/cams\n" + point + "\n-o\n" +
                        "credentials=" + credFolder + "/cred\\.[A-Za-z0-9]{6},port=" + std::to_string(smb.port()) +
                        ",nosuid,nodev,noexec\n$");
    EXPECT_TRUE(std::regex_match(args, expected)) << args;
    EXPECT_EQ(testsupport::ReadFile(record / "call-1/mode"), "600\n");
    EXPECT_EQ(testsupport::ReadFile(record / "call-1/credentials"), "username=root\npassword=" + smb.password + "\n");
    EXPECT_TRUE(Entries(credFolder).empty());
    // N: now has a row, so adding it again is refused like C: was, although share and password are
    // right.
    EXPECT_EQ(Ask(client, server, testsupport::NasRequest(0, 0, "N:", "\\\\127.0.0.1\\video", "root", smb.password)),
              std::make_pair((int)SRV_ADD_NAS_DONE, 85));

    // Modified in place onto the share's root.
    ASSERT_EQ(Ask(client, server, testsupport::NasRequest(1, atoi(id.c_str()), "N:", "\\\\127.0.0.1\\video", "root",
                                                         smb.password)),
              std::make_pair((int)SRV_MODIFY_NAS_DONE, 0));
    // The same number shows that the row was changed and not replaced. CHAR(92) is the backslash;
    // turning it into "/" spares the escaping.
    EXPECT_EQ(Db().Scalar("SELECT concat(MNasID, ' ', MMapped, ' ', REPLACE(MMapPath, CHAR(92), '/')) FROM "
                          "orvserver.qmnetstorage"),
              id + " 1 //127.0.0.1/video");

    // The scan lists the mounted unit with its sizes.
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_PARTITION_SCAN));
    Datagram scan = client.Expect({SRV_PARTITION_SCAN_DONE}, 5000);
    ASSERT_EQ(scan.size(), (size_t)SIZE_PARTITION_SCAN_DONE);
    // The answer carries only the name of a parameter; the list itself is read from the database.
    EXPECT_EQ(GetText(scan.data(), (int)scan.size(), 4, 256), "MTotalDir");
    // Each unit is written as letter, number, number, with "*" between them and ";" before the
    // next. The first number of N: must begin with 1 to 9, so a mounted unit cannot pass with a
    // size of zero.
    EXPECT_TRUE(std::regex_match(Param("MTotalDir"), std::regex("C:\\*[0-9.]+\\*[0-9.]+;N:\\*[1-9][0-9.]*\\*[0-9.]+")))
        << Param("MTotalDir");

    // The camera records into the share through the unit.
    std::string recordings = video + "/ORV Server";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !FilesBelow(recordings).empty(); }, std::chrono::seconds(40)))
        << server.Log();

    // Unmapped: nothing is written into the bare mount point any more.
    ASSERT_EQ(Ask(client, server, testsupport::NasRequest(4, atoi(id.c_str()), "N:")),
              std::make_pair((int)SRV_UNMAPPED_NAS_DONE, 0));
    EXPECT_EQ(Db().Scalar("SELECT MMapped FROM orvserver.qmnetstorage"), "0");
    // The camera is still switched on, so a server that ignored the unmapping would have time to
    // write here.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    // Files written after the unmapping would land in the plain folder under the mount point,
    // which the test can see.
    EXPECT_TRUE(FilesBelow(point).empty()) << FilesBelow(point)[0];
    client.Send("127.0.0.1", server.port(), EncodeCodeOnly(CLT_PARTITION_SCAN));
    ASSERT_FALSE(client.Expect({SRV_PARTITION_SCAN_DONE}, 5000).empty());
    // An unmapped unit stays in the list, with zero for both sizes.
    EXPECT_TRUE(std::regex_match(Param("MTotalDir"), std::regex("C:\\*[0-9.]+\\*[0-9.]+;N:\\*0\\.0\\*0\\.0")))
        << Param("MTotalDir");
    Db().Sql("UPDATE orvserver.qmipc SET MEnable=0");

    // Mapped again from the stored row.
    ASSERT_EQ(Ask(client, server, testsupport::NasRequest(3, atoi(id.c_str()), "N:", "\\\\127.0.0.1\\video", "root",
                                                         smb.password)),
              std::make_pair((int)SRV_MAPPED_NAS_DONE, 0));

    // Deleted with its recordings: the unit's files in the recording layout
    // and all its rows go, while it is still mounted; others stay.
    const std::string day = "ORV Server/Old+9/QM_Record/2019-10-18";
    // Three files, one to go and two to stay: a recording on the unit, a file on the unit outside
    // the recording layout, and a recording of the same name on C:.
    WriteBytes(video + "/" + day + "/Old+9_20191018-100000_4_60.avi", 1000, 1);
    WriteBytes(video + "/loose.avi", 1000, 2);
    WriteBytes(server.dir() / ("data/C/" + day + "/Old+9_20191018-100000_4_60.avi"), 1000, 3);
    for (const char *path : {"N:\\ORV Server\\Old+9\\QM_Record\\2019-10-18\\Old+9_20191018-100000_4_60.avi",
                             "N:\\loose.avi", "C:\\ORV Server\\Old+9\\QM_Record\\2019-10-18\\Old+9_20191018-100000_4_60.avi"})
        Db().Sql("INSERT INTO orvserver.qmrecordfile (MFileType, MFileName, MFilePath) VALUES (1, 'f', " + Quote(path) +
                 ")");
    // The final true asks for the recordings to be deleted together with the unit.
    ASSERT_EQ(Ask(client, server, testsupport::NasRequest(2, atoi(id.c_str()), "N:", "", "", "", true)),
              std::make_pair((int)SRV_DELETE_NAS_DONE, 0));
    EXPECT_FALSE(Exists(video + "/" + day + "/Old+9_20191018-100000_4_60.avi"));
    EXPECT_TRUE(Exists(video + "/loose.avi"));
    EXPECT_TRUE(Exists(server.dir() / ("data/C/" + day + "/Old+9_20191018-100000_4_60.avi")));
    // The row of loose.avi goes as well, though its file stays: rows are chosen by unit, files by
    // the layout.
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFilePath LIKE 'N:%'"), "0");
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmrecordfile WHERE MFilePath LIKE 'C:%'"), "1");
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmnetstorage"), "0");
    // One call each for adding, modifying and mapping again; the refused add, the unmapping and
    // the deletion made none.
    EXPECT_EQ(Entries(record.path()).size(), 3u);
    EXPECT_EQ(server.Log().find(smb.password), std::string::npos);
    client.StopKeepAlive();
    EXPECT_EQ(server.Stop(), 0);
}

TEST_F(NasE2E, WithoutRootEveryMapAnswersAccessDenied)
{
    // The server as the user nobody, on folders of its own.
    DeskhubProcess server;
    // The folders were made by root, so the server could not write its data there as user 65534
    // without this.
    ASSERT_EQ(chown(server.dir().path().c_str(), 65534, 65534), 0);
    ASSERT_TRUE(server.Start({{"DESKHUB_MOUNT_CIFS", kFakeMount}},
                             {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}))
        << server.Log();
    TestClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.port(), "nas_admin", "n"), SRV_LOGIN_SUCCESS);
    // No smbd runs in this test, so a server that checked the share first would give another
    // result. The 5 shows that the missing right is noticed before that.
    EXPECT_EQ(Ask(client, server, testsupport::NasRequest(0, 0, "N:", "\\\\127.0.0.1\\video", "root", "pw")),
              std::make_pair((int)SRV_ADD_NAS_DONE, 5));
    EXPECT_EQ(Db().Scalar("SELECT count(*) FROM orvserver.qmnetstorage"), "0");
}

} // namespace
