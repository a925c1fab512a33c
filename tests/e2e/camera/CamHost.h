// The camera module's process (camhost) for the end-to-end camera tests: the
// private database, storage units in temporary folders, a free RTSP port.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "TestSupport.h"

namespace e2ecam {

using namespace std::chrono_literals;

inline testsupport::TestDatabase &Db()
{
    return testsupport::TestDatabase::Shared();
}

inline void MakeFolders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

// Empties the tables the camera tests use and sets the storage settings.
inline void ResetTables(const std::string &saveDir)
{
    Db().Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmrecordfile; TRUNCATE orvserver.qmschedule; "
             "TRUNCATE orvserver.qmtimeslice; TRUNCATE orvserver.qmipcschedule; TRUNCATE orvserver.qmlog; "
             "TRUNCATE orvserver.qmmailtosend; TRUNCATE orvserver.qmevent; TRUNCATE orvserver.qmaction;");
    Db().Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', '" + saveDir +
             "'), ('MDirFreeSpace', '20'), ('MAutoDeleteFile', '1'), ('MRecordLength', '1'), "
             "('MEnableTimedDeletion', '0'), ('MKeepRecordDays', '120')");
    Db().Sql("DELETE FROM orvserver.qmuser; INSERT INTO orvserver.qmuser (MUsername, MPassword, MAuthority, "
             "MIPCIDList) VALUES ('admin', 'secret', 0, '')");
}

inline void AddCamera(int id, const std::string &name, const std::string &url1, const std::string &url2 = "")
{
    Db().Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MRTSPURL2, MIPCIP, MEnable, "
             "MProtocol, MIndex) VALUES (" + std::to_string(id) + ", '" + name + "', 0, '" + url1 + "', '" + url2 +
             "', '127.0.0.1', 1, 1, -1)");
}

// A recording schedule over the whole week for the cameras.
inline void RecordAlways(const std::vector<int> &cameras)
{
    testsupport::AddWeekSchedule(Db(), 1, 1, 0, cameras);
}

class CamHost {
public:
    // units: letter -> folder. The server program runs when the build has it
    // (or CAMERA_E2E_DESKHUB names one); CAMERA_E2E_CAMHOST=1 runs the module
    // in camhost instead, on the same database, units and RTSP port. extraEnv
    // is added to the program's environment.
    bool Start(const std::map<char, std::string> &units, const std::map<std::string, std::string> &extraEnv = {})
    {
        rtspPort_ = testsupport::FreePort();
        // The database's folder too: a server that finds it away starts that one.
        std::map<std::string, std::string> env = Db().ScriptEnv();
        env["DESKHUB_DB_HOST"] = "127.0.0.1";
        env["ORV_PROGRAM_DIR"] = data_.path();
        env.insert(extraEnv.begin(), extraEnv.end());
        for (const auto &u : units)
            env[std::string("DESKHUB_DRIVE_") + u.first] = u.second;
        out_ = data_ / "camhost.out";
        const char *deskhub = getenv("CAMERA_E2E_DESKHUB");
#ifdef DESKHUB_EXE
        if (!deskhub || !*deskhub)
            deskhub = DESKHUB_EXE;
#endif
        if (getenv("CAMERA_E2E_CAMHOST"))
            deskhub = nullptr;
        if (deskhub && *deskhub) {
            env["DESKHUB_RTSP_PORT"] = std::to_string(rtspPort_);
            env["DESKHUB_DISCOVERY_PORT"] = std::to_string(testsupport::FreePort());
            env["DESKHUB_DISCOVERY_JOIN_GROUP"] = "0";
            env["DESKHUB_ALLOW_LOOPBACK"] = "1";
            env["DESKHUB_DATA_DIR"] = data_ / "data";
            env["XDG_CONFIG_HOME"] = data_ / "config";
            env["QT_QPA_PLATFORM"] = "offscreen";
            // A killed server stays dead here; the FTP service on a port of its own.
            env["DESKHUB_WATCHDOG"] = "0";
            env["DESKHUB_FTP_PORT"] = std::to_string(testsupport::FreePort());
            if (!child_.Start({deskhub}, env, out_, data_ / "camhost.err"))
                return false;
            return testsupport::WaitFor(
                [&] {
                    return testsupport::ReadFile(data_ / "ORV_new.log").find("server started: protocol port") !=
                           std::string::npos;
                },
                60s);
        }
        return child_.Start({CAMHOST_EXE, std::to_string(rtspPort_), data_.path()}, env, out_, data_ / "camhost.err") &&
               testsupport::WaitFor([&] { return testsupport::ReadFile(out_).find("READY") != std::string::npos; },
                                    30s);
    }
    int Stop(int sig = SIGTERM) { return child_.Stop(sig, 30s); }
    pid_t pid() const { return child_.pid(); }
    int rtspPort() const { return rtspPort_; }
    std::string Rtsp(const std::string &session) const
    {
        return "rtsp://admin:secret@127.0.0.1:" + std::to_string(rtspPort_) + "/" + session;
    }
    std::string Err() const { return testsupport::ReadFile(data_ / "camhost.err"); }
    // The program's debug log file of this run.
    std::string Log() const { return testsupport::ReadFile(data_ / "ORV_new.log"); }

private:
    testsupport::TempDir data_{"camhost"};
    testsupport::ChildProcess child_;
    std::string out_;
    int rtspPort_ = 0;
};

// The .avi files below a folder, recursively (local paths).
std::vector<std::string> AviFiles(const std::string &folder);

// Seconds of video in a file by ffprobe (-1 when it cannot be read).
double ProbeDuration(const std::string &path);

// Seconds between the first and the last video packet (-1 when none).
double VideoSpan(const std::string &path);

// Frames of the video stream by ffprobe -count_frames (-1 on failure).
long CountFrames(const std::string &path);

}  // namespace e2ecam
