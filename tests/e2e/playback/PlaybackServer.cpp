/*
 * Runs the server's control inside the test process and supplies it with recordings. Clips() makes
 * the clips once, and their folder also holds the data, the settings and the mapped drive C:. The
 * constructor prepares the environment, the database rows and the drive mapping in that order, and
 * only then starts the control. Each early return leaves ok_ false, so a test has to check ok()
 * before it uses the ports or modules. The destructor shuts the control down again.
 */
#include "PlaybackServer.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CClientMutualModule.h"
#include "CMySQLConfig.h"
#include "DriveMap.h"
#include "ServerSettings.h"
#include "TestDatabase.h"

using testsupport::TestDatabase;

namespace pbe2e {

Recordings::Recordings()
{
    long60 = pbtest::MakeRecording(dir / "long60.avi", "testsrc2", 60);
    a20 = pbtest::MakeRecording(dir / "a20.avi", "testsrc2", 20);
    b8 = pbtest::MakeRecording(dir / "b8.avi", "testsrc", 8);
    c8 = pbtest::MakeRecording(dir / "c8.avi", "smptebars", 8);
    ok = !long60.empty() && !a20.empty() && !b8.empty() && !c8.empty();
    md5Long60 = pbtest::FileMd5s(long60);
    md5A20 = pbtest::FileMd5s(a20);
    md5B8 = pbtest::FileMd5s(b8);
    md5C8 = pbtest::FileMd5s(c8);
}

Recordings &Clips()
{
    // Built on the first call, so the encoding time is paid once and later servers in the same
    // process reuse the folder.
    static Recordings r;
    return r;
}

PlaybackServer::PlaybackServer(int deadChecks)
{
    TestDatabase &db = TestDatabase::Shared();
    if (!db.Running() || !Clips().ok)
        return;
    rtspPort_ = testsupport::FreePort();
    const std::string data = Clips().dir / "data";
    const std::string config = Clips().dir / "config";
    // The last argument of setenv overwrites, so a second server in one process gets its own ports
    // and deadChecks rather than the first one's.
    for (const auto &e : std::vector<std::pair<const char *, std::string>>{
             {"DESKHUB_DISCOVERY_PORT", std::to_string(testsupport::FreePort())},
             {"DESKHUB_DISCOVERY_JOIN_GROUP", "0"},
             {"DESKHUB_ALLOW_LOOPBACK", "1"},
             {"DESKHUB_NETWORK_WAIT_TRIES", "20"},
             {"DESKHUB_RTSP_PORT", std::to_string(rtspPort_)},
             {"DESKHUB_DB_HOST", "127.0.0.1"},
             {"DESKHUB_DB_PORT", std::to_string(db.port())},
             {"DESKHUB_DB_PASSWORD", db.password()},
             {"DESKHUB_DATA_DIR", data},
             {"XDG_CONFIG_HOME", config},
             {"ORV_PROGRAM_DIR", Clips().dir.path()},   // debug logs out of the build folder
             {"DESKHUB_DEAD_CLIENT_CHECKS", std::to_string(deadChecks)}})
        setenv(e.first, e.second.c_str(), 1);
    ReloadServerSettings();
    // The database is shared by the servers of this process, so an earlier test's recordings and
    // user have to go first.
    db.Sql("TRUNCATE TABLE orvserver.qmrecordfile");
    db.Sql("DELETE FROM orvserver.qmuser WHERE MUsername='" + std::string(pbtest::kUser) + "'");
    db.Sql("INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, MIPCIDList) VALUES ('" +
           std::string(pbtest::kUser) + "', '" + pbtest::kPassword + "', 0, '')");
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MServerPort', '" +
           std::to_string(testsupport::FreePort()) + "')");
    if (DriveMapSet('C', Clips().dir.path()) != 0)
        return;
    // The server's users become the RTSP server's users as it starts.
    if (control_.InitControl() != 0 || control_.GetPlayBackModule() == nullptr)
        return;
    ok_ = true;
}

PlaybackServer::~PlaybackServer()
{
    // Stops the modules in the server's order and closes the database.
    control_.UninitControl();
}

// Gives 0 when there is no client module. The cast is needed because the module is fetched through
// a non-const control.
int PlaybackServer::udpPort() const
{
    CClientMutualModule *clients = const_cast<CNVRControl &>(control_).GetClientModule();
    return clients ? clients->GetPort() : 0;
}

int PlaybackServer::AddRow(int camera, const std::string &clip, const char *start, int duration)
{
    RecordFileDBInfo row = pbtest::RecordRow(camera, clip, start, duration);
    return g_DBConfig.DBAddRecordFile(&row);
}

} // namespace pbe2e
