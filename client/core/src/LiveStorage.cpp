#include "LiveStorage.h"

#include <ctype.h>
#include <errno.h>
#include <string.h>
#include <dirent.h>
#include <stdarg.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "AppPaths.h"
#include "CClientContext.h"
#include "CLiveEvents.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "DayFolders.h"
#include "DriveMap.h"
#include "LiveCameraLayer.h"
#include "RowList.h"

namespace clientcore {

namespace {

const char kProgramFolder[] = "ORV Client";

// A measure of one folder that may hang (a network share gone away): it runs
// on a thread of its own, which outlives a caller that stopped waiting.
struct Measure {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    double mb = 0;
};

std::mutex g_MeasureLock;   // guards g_Hung
std::map<std::string, std::shared_ptr<Measure>> g_Hung;

bool IsRealFolder(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent *e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Upper(std::string text)
{
    for (char &c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

// "VmRSS:" and "VmHWM:" of the status file, in kB.
void ReadMemory(const std::string &statusFile, long *rssKb, long *peakKb)
{
    *rssKb = *peakKb = 0;
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            *rssKb = atol(line.c_str() + 6);
        else if (line.compare(0, 6, "VmHWM:") == 0)
            *peakKb = atol(line.c_str() + 6);
    }
}

} // namespace

double FreeMBWithin(const std::string &folder, const std::function<double()> &measure, int timeoutMs)
{
    std::shared_ptr<Measure> m;
    {
        std::lock_guard<std::mutex> hold(g_MeasureLock);
        if (g_Hung.count(folder))
            return 0;   // the last one is not back yet
        m = std::make_shared<Measure>();
        g_Hung[folder] = m;
    }
    std::thread([m, measure, folder] {
        double mb = measure();
        {
            std::lock_guard<std::mutex> hold(m->lock);
            m->mb = mb < 0 ? 0 : mb;
            m->finished = true;
        }
        m->done.notify_all();
        std::lock_guard<std::mutex> hold(g_MeasureLock);
        auto it = g_Hung.find(folder);
        if (it != g_Hung.end() && it->second == m)
            g_Hung.erase(it);
    }).detach();
    std::unique_lock<std::mutex> hold(m->lock);
    if (!m->done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m->finished; }))
        return 0;
    return m->mb;
}

double LocationFreeMB(const std::string &location, int timeoutMs)
{
    if (location.size() < 2 || location[1] != ':')
        return 0;
    const std::string unit = Upper(location.substr(0, 2));
    const std::string folder = DriveFolder(unit[0]);
    if (folder.empty() || !DriveIsWritable(unit[0]))
        return 0;
    return FreeMBWithin(folder, [unit] { return DriveFreeMB(unit); }, timeoutMs);
}

std::string ProgramLocation()
{
    std::string drive = LocalToDrivePath(GetProgramDirectory());
    return drive.size() >= 2 ? Upper(drive.substr(0, 2)) : std::string("C:");
}

std::string LiveRecordRoot(SharedText &recordRoot)
{
    std::string root = recordRoot.Get().toStdString();
    return root.empty() || root == "0" ? ProgramLocation() : root;
}

CLiveStorage::CLiveStorage(const LiveStorageParts &parts, const LiveStorageOptions &options)
    : m_Parts(parts), m_Options(options)
{
}

void CLiveStorage::Log(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (m_Options.log)
        m_Options.log(line);
    else
        ClientDebugPrint(1, "%s", line);
}

void CLiveStorage::LogOnce(const std::string &key, const std::string &line)
{
    {
        std::lock_guard<std::mutex> hold(m_LogLock);
        if (!m_Logged.insert(key).second)
            return;
    }
    Log("%s", line.c_str());
}

std::vector<std::string> CLiveStorage::Locations()
{
    char text[256] = "";
    m_Parts.localDb.DBGetParam("MDefaultPath", text);
    std::string setting = text;
    if (setting.empty() || setting == "0")
        return {ProgramLocation()};
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= setting.size()) {
        size_t end = setting.find(';', start);
        std::string entry = setting.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!entry.empty())
            out.push_back(entry);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string CLiveStorage::FolderOf(const std::string &location)
{
    std::string folder = DriveToLocalPath(location);
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        LogOnce("nofolder " + location, "Record location " + location + " maps to no folder: skipped");
        return std::string();
    }
    return folder;
}

double CLiveStorage::FreeMB(const std::string &location)
{
    if (m_Options.freeMB) {
        double mb = m_Options.freeMB(location);
        return mb < 0 ? 0 : mb;
    }
    return LocationFreeMB(location);
}

int CLiveStorage::Threshold()
{
    int threshold = 0;
    m_Parts.localDb.DBGetParamInt("MDirFreeSpace", &threshold);
    return threshold;
}

void CLiveStorage::ChooseRecordDrive()
{
    const int threshold = Threshold();
    std::string root, last;
    for (const std::string &location : Locations()) {
        if (FolderOf(location).empty())
            continue;
        last = location;
        if (FreeMB(location) > threshold) {
            root = location;
            Log("===============================First save to the %s Driver!!", root.c_str());
            break;
        }
    }
    if (root.empty() || root == "0")
        root = last.empty() ? ProgramLocation() : std::string(1, last[0]) + ":";
    m_Parts.recordRoot.Set(QString::fromStdString(root));
}

void CLiveStorage::OpenMainThread()
{
    long rssKb = 0, peakKb = 0;
    ReadMemory(m_Options.statusFile, &rssKb, &peakKb);
    Log("OpenMainThread ============== %d =======Mem Occupied by Client: %ld K/ %ld K===",
        m_Options.stage ? m_Options.stage() : 0, rssKb, peakKb * 1024 / 1000);

    char text[256] = "";
    m_Parts.localDb.DBGetParam("MDefaultPath", text);
    if (text[0] == 0 || strcmp(text, "0") == 0)
        m_Parts.localDb.DBSetParam("MDefaultPath", ProgramLocation().c_str());
    const std::vector<std::string> locations = Locations();
    std::string root = m_Parts.recordRoot.Get().toStdString();
    if (root.empty() || root == "0") {
        root = ProgramLocation();
        m_Parts.recordRoot.Set(QString::fromStdString(root));
    }

    const double rootFree = FreeMB(root);
    const int threshold = Threshold();
    // The warning names the root in use.
    const int letter = toupper((unsigned char)root[0]);
    if (rootFree >= threshold)
        emit m_Parts.events.storageWarning(0, letter, threshold);
    else if (m_Parts.toolbarWide.load())
        emit m_Parts.events.storageWarning(1, letter, threshold);

    int autoDelete = 0;
    m_Parts.localDb.DBGetParamInt("MAutoDelOldFile", &autoDelete);

    RowList list;
    m_Parts.localDb.DBGetAllNvrChannel(list.list);
    std::vector<int> channels;
    for (const NvrChannelRow &row : list.Rows<NvrChannelRow>())
        if (row.MStatus != 0)
            channels.push_back(row.MNvrChannelID);

    if (rootFree >= threshold) {
        {
            std::unique_lock<std::mutex> hold;
            if (m_Parts.cameraLock)
                hold = std::unique_lock<std::mutex>(*m_Parts.cameraLock);
            for (int id : channels)
                if (ILiveCamera *camera = m_Parts.cameras.GetCamera(id))
                    camera->ResetSaveAvi(0);
        }
        if (m_bStopped) {
            m_bStopped = false;
            emit m_Parts.events.storageRecording(STORAGE_ALLOWED);
        }
    } else {
        Log("*********************The %s Driver is Full!!!", root.c_str());
        // Where recording goes: the root once it has moved, else the first
        // other location with room.
        std::string target;
        bool moved = false;
        if (m_bDriveSwitched) {
            target = root;
        } else {
            for (const std::string &location : locations) {
                if (strcasecmp(location.c_str(), root.c_str()) == 0 || FolderOf(location).empty())
                    continue;
                if (FreeMB(location) > threshold) {
                    target = location;
                    moved = true;
                    break;
                }
            }
        }
        const std::string targetFolder = target.empty() ? std::string() : DriveToLocalPath(target);
        {
            std::unique_lock<std::mutex> hold;
            if (m_Parts.cameraLock)
                hold = std::unique_lock<std::mutex>(*m_Parts.cameraLock);
            for (int id : channels) {
                ILiveCamera *camera = m_Parts.cameras.GetCamera(id);
                if (!camera)
                    continue;
                camera->StopSaveAvi(7);
                camera->ResetSaveAvi(1);
                if (!targetFolder.empty())
                    camera->SetSaveDir(targetFolder, 1);
            }
        }
        if (moved) {
            root = target;
            m_Parts.recordRoot.Set(QString::fromStdString(root));
            m_bDriveSwitched = true;
            Log("============Change save to the %s Driver!!", root.c_str());
        }
        m_bStopped = true;
        emit m_Parts.events.storageRecording(moved ? STORAGE_MOVED : STORAGE_NO_ROOM);
    }

    if (autoDelete == 0)
        return;
    for (const std::string &location : locations)
        if (FreeMB(location) > threshold)
            return;   // room somewhere: nothing is deleted
    DeleteOldFiles(locations, rootFree, threshold);
}

void CLiveStorage::DeleteOldFiles(const std::vector<std::string> &locations, double rootFree, int threshold)
{
    time_t now = m_Options.now ? m_Options.now() : time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    for (const std::string &location : locations) {
        const std::string folder = FolderOf(location);
        if (folder.empty())
            continue;
        Log("=========Full!!!======Driver:%s is left %4.2f<%d. Delete Old Files.", location.c_str(), rootFree,
            threshold);
        const std::string program = folder + "/" + kProgramFolder;
        if (!IsRealFolder(program))
            continue;
        for (const std::string &camera : Entries(program)) {
            const std::string cameraFolder = program + "/" + camera;
            if (!IsRealFolder(cameraFolder)) {
                LogOnce("left " + cameraFolder, "Not a camera folder, left: " + cameraFolder);
                continue;
            }
            DeleteOldDays(cameraFolder + "/QM_Record", today, true);
            DeleteOldDays(cameraFolder + "/IMAGE", today, false);
            if (FreeMB(location) > threshold)
                Log("The %s Driver space is more than the limit.", location.c_str());
        }
    }
}

int CLiveStorage::DeleteOldDays(const std::string &folder, const struct tm &today, bool onlyOne)
{
    if (!IsRealFolder(folder))
        return 0;
    const int y0 = today.tm_year + 1900, m0 = today.tm_mon + 1, d0 = today.tm_mday;
    int deleted = 0;
    std::vector<std::string> days;
    for (const std::string &name : Entries(folder)) {
        const std::string path = folder + "/" + name;
        int y, m, d;
        struct stat st;
        if (IsDayFolderName(name, &y, &m, &d) && lstat(path.c_str(), &st) == 0 &&
            (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
            days.push_back(name);
        else
            LogOnce("left " + path, "Not a day folder, left: " + path);
    }
    // Day names sort as their dates: the oldest comes first.
    for (const std::string &name : days) {
        const std::string path = folder + "/" + name;
        int y, m, d;
        struct stat st;
        if (!IsDayFolderName(name, &y, &m, &d) || lstat(path.c_str(), &st) != 0)
            continue;
        if (y == y0 && m == m0 && d == d0)
            break;   // today: the visit ends
        if (y > y0 || (y == y0 && (m > m0 || (m == m0 && d > d0))))
            continue;   // a future day is passed over
        if (S_ISDIR(st.st_mode) && HoldsRecordingBeingWritten(path)) {
            LogOnce("held " + path, "Day folder kept, a recording in it is being written: " + path);
            continue;
        }
        if (RemoveDayFolder(path) != 0) {
            LogOnce("failed " + path, "Day folder could not be deleted: " + path + ": " + strerror(errno));
            continue;
        }
        const char *age = "1 day.";
        if (y < y0 || m < m0)
            age = "1 month.";
        else if (d0 - d >= 10)
            age = "10 days.";
        else if (d0 - d >= 5)
            age = "5 days.";
        Log("%sDelete Directory:%s", age, path.c_str());
        deleted++;
        if (onlyOne)
            break;
    }
    return deleted;
}

} // namespace clientcore
