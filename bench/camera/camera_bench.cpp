// 36 cameras relayed and recorded without transcoding by deskhub (camhost
// when the build has no server program), beside 36 ffmpeg segment recorders of the same mounts: CPU
// seconds and peak memory per camera, and the ratios. Run by hand.
//
//   camera_bench [seconds=120] [cameras=36] [mount=h264sub]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestCamera.h"
#include "TestDatabase.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Each side's cost is read from outside, through the /proc entries of its processes, so the server
// and ffmpeg are measured in the same way. main fills a private database with one always-on
// recording schedule and a row per camera, all pointing at the same test camera mount. It then
// runs the server alone for the chosen time, takes its figures, stops it, and only then starts the
// recorders for the same time. The readings must come before each stop, because a process's /proc
// figures go away with it.
double CpuSeconds(pid_t pid)
{
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last ')' in the line.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command: state is 3; utime 14, stime 15.
    std::vector<std::string> f;
    // Skips the ')' and the space after it, so f[0] is field 3, the state.
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t sp = stat.find(' ', at);
        f.push_back(stat.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
        if (sp == std::string::npos)
            break;
        at = sp + 1;
    }
    // f[12] is the last field needed, so fewer than 13 pieces count as no reading and give 0.
    if (f.size() < 13)
        return 0;
    // With f[0] as field 3, field 14 is f[11] and field 15 is f[12]. Both are in clock ticks: 900
    // + 300 ticks at 100 per second give 12 s. They cover the threads of the process but not its
    // child processes.
    return (atof(f[11].c_str()) + atof(f[12].c_str())) / (double)sysconf(_SC_CLK_TCK);
}

// VmHWM is the highest resident size so far, so one reading at the end of a run is enough. The
// kernel gives it in kB: 51200 becomes 50 MB. The 6 skips the label itself, and atol passes over
// the blanks before the number. A missing label gives 0.
double PeakMB(pid_t pid)
{
    std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : atol(status.c_str() + at + 6) / 1024.0;
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 120;
    int cameras = argc > 2 ? atoi(argv[2]) : 36;
    std::string mount = argc > 3 ? argv[3] : "h264sub";
    auto &db = testsupport::TestDatabase::Shared();
    if (!db.Running()) {
        fprintf(stderr, "private database did not start\n");
        return 1;
    }
    testcam::TestCamera cam;
    if (!cam.Start()) {
        fprintf(stderr, "test camera: %s\n", cam.error().c_str());
        return 1;
    }
    // Rows left by an earlier user of the shared database would add cameras and files to the
    // counts printed at the end.
    db.Sql("TRUNCATE orvserver.qmipc; TRUNCATE orvserver.qmrecordfile; TRUNCATE orvserver.qmschedule; "
           "TRUNCATE orvserver.qmtimeslice; TRUNCATE orvserver.qmipcschedule;");
    db.Sql("REPLACE INTO orvserver.qmparam (MName, MValue) VALUES ('MSaveDir', 'E:'), ('MDirFreeSpace', '100'), "
           "('MAutoDeleteFile', '1'), ('MRecordLength', '1')");
    db.Sql("INSERT INTO orvserver.qmschedule (MScheduleID, MScheduleName, MRangeStart, MRangeStop, MEnable, "
           "MAlarmOrRcd, MEventID) VALUES (1, 'always', '2000-01-01', '2099-12-31', 1, 1, 0)");
    // One slice per weekday, 0 to 6, from 00:00 to 23:59, so the schedule covers the run whatever
    // day it is started.
    for (int d = 0; d < 7; ++d)
        db.Sql("INSERT INTO orvserver.qmtimeslice (MScheduleID, MWeek, MStartHour, MStartMinute, MStopHour, "
               "MStopMinute) VALUES (1, " + std::to_string(d) + ", 0, 0, 23, 59)");
    for (int id = 1; id <= cameras; ++id) {
        db.Sql("INSERT INTO orvserver.qmipc (MIPCID, MIPCName, MIPCType, MRTSPURL1, MIPCIP, MEnable, MProtocol, "
               "MIndex) VALUES (" + std::to_string(id) + ", 'c" + std::to_string(id) + "', 0, '" + cam.Url(mount) +
               "', '127.0.0.1', 1, 1, -1)");
        // Ties the camera to schedule 1, the one created above.
        db.Sql("INSERT INTO orvserver.qmipcschedule (MScheduleID, MIPCID) VALUES (1, " + std::to_string(id) + ")");
    }

    // The camera module.
    testsupport::TempDir ours("bench-ours");
    // Declared outside the block below because the results are printed after the server's process
    // object is gone.
    double oursCpu = 0, oursMB = 0;
    {
        testsupport::ChildProcess host;
        std::string out = ours / "camhost.out";
        int rtsp = testsupport::FreePort();
        std::map<std::string, std::string> env{{"DESKHUB_DB_HOST", "127.0.0.1"},
                                               {"DESKHUB_DB_PORT", std::to_string(db.port())},
                                               {"DESKHUB_DB_PASSWORD", db.password()},
                                               {"DESKHUB_DRIVE_E", ours.path()},
                                               {"ORV_PROGRAM_DIR", ours.path()}};
        bool started;
#ifdef DESKHUB_EXE
        // The server program itself, headless, on free ports.
        env["DESKHUB_RTSP_PORT"] = std::to_string(rtsp);
        env["DESKHUB_DISCOVERY_PORT"] = std::to_string(testsupport::FreePort());
        env["DESKHUB_DISCOVERY_JOIN_GROUP"] = "0";
        env["DESKHUB_ALLOW_LOOPBACK"] = "1";
        env["DESKHUB_DATA_DIR"] = ours / "data";
        env["XDG_CONFIG_HOME"] = ours / "config";
        env["QT_QPA_PLATFORM"] = "offscreen";
        // The wait ends when the start-up line shows up in the log under ORV_PROGRAM_DIR, so the
        // measured time begins with a server that is already up.
        started = host.Start({DESKHUB_EXE}, env, out, ours / "camhost.err") &&
                  testsupport::WaitFor(
                      [&] {
                          return testsupport::ReadFile(ours / "ORV_new.log").find("server started: protocol port") !=
                                 std::string::npos;
                      },
                      60s);
#else
        // camhost reports on its standard output, which is redirected to the file polled here.
        started = host.Start({CAMHOST_EXE, std::to_string(rtsp), ours.path()}, env, out, ours / "camhost.err") &&
                  testsupport::WaitFor(
                      [&] { return testsupport::ReadFile(out).find("READY") != std::string::npos; }, 30s);
#endif
        if (!started) {
            fprintf(stderr, "the server did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The counters run from the start of the process, so start-up work is part of the figure,
        // as it is for the recorders.
        oursCpu = CpuSeconds(host.pid());
        oursMB = PeakMB(host.pid());
        host.Stop(SIGTERM, 60s);
    }
    std::string relayed = db.Scalar("SELECT COUNT(*) FROM orvserver.qmipc WHERE MIsConnected = 1");
    std::string files = db.Scalar("SELECT COUNT(*) FROM orvserver.qmrecordfile");

    // The peer: one ffmpeg per camera, copying into 60-s AVI segments.
    testsupport::TempDir peer("bench-ffmpeg");
    // Keeps every recorder's process object alive until its figures are read and it is stopped.
    std::vector<std::unique_ptr<testsupport::ChildProcess>> recorders;
    for (int id = 1; id <= cameras; ++id) {
        auto p = std::make_unique<testsupport::ChildProcess>();
        // ffmpeg fills in %03d with the segment number, so camera 1 writes c1_000.avi, then
        // c1_001.avi.
        std::string pattern = peer / ("c" + std::to_string(id) + "_%03d.avi");
        p->Start({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", cam.Url(mount), "-c", "copy",
                  "-f", "segment", "-segment_time", "60", "-reset_timestamps", "1", pattern},
                 {}, "/dev/null", "/dev/null");
        recorders.push_back(std::move(p));
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double peerCpu = 0, peerMB = 0;
    // All recorders are read before the first is stopped, so the time spent stopping some does not
    // add to the others. Peak sizes are summed per process, so library pages shared between the
    // ffmpeg processes count once for each of them.
    for (auto &p : recorders) {
        peerCpu += CpuSeconds(p->pid());
        peerMB += PeakMB(p->pid());
    }
    // ffmpeg takes SIGINT as a request to finish, and closes its current file before it exits.
    for (auto &p : recorders)
        p->Stop(SIGINT, 20s);

    printf("cameras %d, %d s, mount %s; relayed %s, indexed files %s\n", cameras, seconds, mount.c_str(),
           relayed.c_str(), files.c_str());
    printf("deskhub:       CPU %.2f s (%.3f s per camera), peak RSS %.1f MB (%.2f MB per camera)\n", oursCpu,
           oursCpu / cameras, oursMB, oursMB / cameras);
    printf("ffmpeg x %d:   CPU %.2f s (%.3f s per camera), peak RSS %.1f MB (%.2f MB per camera)\n", cameras,
           peerCpu, peerCpu / cameras, peerMB, peerMB / cameras);
    // A ratio prints as 0 when the ffmpeg side gave no figure to divide by.
    printf("ratio module/ffmpeg: CPU %.2f, memory %.2f\n", peerCpu > 0 ? oursCpu / peerCpu : 0,
           peerMB > 0 ? oursMB / peerMB : 0);
    return 0;
}
