// The client's own recording storage: the record root chosen among the
// locations of MDefaultPath at the live page's start, and the pass the page's
// task worker runs every 5 s (OpenMainThread): it measures the root, warns in
// the live toolbar while it is low, stops and blocks every camera's recording
// when it is full and moves recording to another location with room, and,
// when MAutoDelOldFile allows it and no location has room, deletes old day
// folders: per camera and pass the oldest recording day before today, and
// every snapshot day before today.
//
// Locations are drive letters ("E:") mapped to folders by platform/drives.
// Only the day folders ("YYYY-MM-DD") of a location's "ORV Client/<camera>/"
// QM_Record and IMAGE are ever deleted, never one holding a recording being
// written, never through a link.
//
// Threads: ChooseRecordDrive and OpenMainThread on the page's task worker,
// one at a time; RecordRoot from any thread.
#ifndef CLIENTCORE_LIVESTORAGE_H
#define CLIENTCORE_LIVESTORAGE_H

#include <time.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace clientcore {

class CLiveEvents;
class CMySQLConfig;
class ILiveCameraLayer;
class SharedText;

// Free megabytes of a location ("E:"): statvfs of its mapped folder; 0 when
// the letter is unmapped, its mount point has nothing mounted, or the measure
// is not back within timeoutMs (a hung network share: later measures of that
// folder give 0 at once until it is back).
double LocationFreeMB(const std::string &location, int timeoutMs = 2000);
// The same wait over any measure of a folder (below 0 counts 0).
double FreeMBWithin(const std::string &folder, const std::function<double()> &measure, int timeoutMs);

// The location of the client's program folder ("C:" unless a mapped letter
// holds the folder).
std::string ProgramLocation();

// The record root as the panes use it: the chosen one, else the program's location.
std::string LiveRecordRoot(SharedText &recordRoot);

struct LiveStorageParts {
    CMySQLConfig &localDb;
    ILiveCameraLayer &cameras;
    CLiveEvents &events;
    SharedText &recordRoot;              // the client's current recording drive
    std::atomic<int> &toolbarWide;       // the live toolbar has room for the warning
    std::mutex *cameraLock = nullptr;    // held while camera objects are used (none may go meanwhile)
};

struct LiveStorageOptions {
    std::function<double(const std::string &location)> freeMB;   // empty: LocationFreeMB
    std::function<time_t()> now;                                 // empty: time()
    std::function<int()> stage;                                  // the connection check's stage number
    std::function<void(const std::string &)> log;                // empty: the client's debug lines
    std::string statusFile = "/proc/self/status";                // VmRSS and VmHWM
};

class CLiveStorage {
public:
    explicit CLiveStorage(const LiveStorageParts &parts, const LiveStorageOptions &options = LiveStorageOptions());

    void ChooseRecordDrive();
    void OpenMainThread();

    // Recording moved to another location in this run.
    bool DriveSwitched() const { return m_bDriveSwitched; }

private:
    std::vector<std::string> Locations();
    // The location's folder; "" (logged once) when it maps to no folder.
    std::string FolderOf(const std::string &location);
    double FreeMB(const std::string &location);
    int Threshold();
    void Log(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void LogOnce(const std::string &key, const std::string &line);
    void DeleteOldFiles(const std::vector<std::string> &locations, double rootFree, int threshold);
    // Deletes the past day folders of one QM_Record or IMAGE folder, oldest
    // first: one when onlyOne, else every one. The number deleted.
    int DeleteOldDays(const std::string &folder, const struct tm &today, bool onlyOne);

    LiveStorageParts m_Parts;
    LiveStorageOptions m_Options;
    bool m_bDriveSwitched = false;
    bool m_bStopped = false;   // the last pass stopped recording
    std::mutex m_LogLock;      // guards m_Logged
    std::set<std::string> m_Logged;
};

} // namespace clientcore

#endif
