/*
 * Writes time-stamped text entries to a log file and starts a new file after a set number of
 * entries. The constructor makes the folder, removes old logs and creates the first file;
 * WriteLine then appends to the path kept in m_Path, opening and closing the file for each entry.
 * The functions ending in Locked expect the caller to hold m_Lock, as the constructor and
 * WriteLine do.
 */
#include "CTextLog.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "AppPaths.h"
#include "WideText.h"

namespace clientcore {

namespace {

const size_t kMaxEntry = 1023;
const int kMaxNameTries = 1000;


} // namespace

CTextLog::CTextLog(const std::string &folder, int entryLimit, Clock clock)
    : m_Folder(folder.empty() ? DefaultFolder() : folder), m_nEntryLimit(entryLimit > 0 ? entryLimit : 1),
      m_Clock(clock ? clock : Clock([] { return std::chrono::system_clock::now(); })), m_bOpen(0), m_nLines(0)
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    CreateFileLocked();
}

std::string CTextLog::DefaultFolder()
{
    return GetProgramDirectory() + "/Logs";
}

bool CTextLog::IsOpen()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return m_bOpen != 0;
}

std::string CTextLog::CurrentPath()
{
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    return m_Path;
}

struct tm CTextLog::LocalNow(int *millis)
{
    auto now = m_Clock();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t secs = (time_t)(ms / 1000);
    if (millis)
        *millis = (int)(ms % 1000);
    struct tm tm;
    localtime_r(&secs, &tm);
    return tm;
}

// Compares year and month as one number: a qmlog2024-03 file checked in April 2024 gives 202403 <
// 202404 and goes, while files of the current month stay. A name without .txt goes whatever its
// age, and a .txt name that does not parse stays.
bool CTextLog::IsRemovedByCleanUp(const char *name, int year, int month)
{
    if (!name)
        return false;
    if (!strstr(name, ".txt"))
        return true;
    int y = 0, m = 0;
    if (strncmp(name, "qmlog", 5) != 0 || sscanf(name + 5, "%d-%d", &y, &m) != 2)
        return false;
    return y * 100 + m < year * 100 + month;
}

void CTextLog::CleanFolderLocked(int year, int month)
{
    // Only regular files of the folder itself: a Logs that is a link, or a link
    // inside it, is never followed into another folder.
    int dirFd = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (struct dirent *e = readdir(dir)) {
        struct stat st;
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (IsRemovedByCleanUp(e->d_name, year, month))
            unlinkat(dirFd, e->d_name, 0);
    }
    // This closes dirFd as well, since the directory stream owns it once fdopendir succeeds; only
    // the failed case above closes it by hand.
    closedir(dir);
}

// m_Path and m_bOpen change only once a new file exists. If a later switch fails, the log goes on
// in the file it had; if the first creation fails, m_bOpen stays 0 and WriteLine drops its
// entries.
void CTextLog::CreateFileLocked()
{
    if (!MakeFolderPath(m_Folder, 0755))
        return;
    struct tm tm = LocalNow(NULL);
    CleanFolderLocked(tm.tm_year + 1900, tm.tm_mon + 1);
    char stem[96];
    snprintf(stem, sizeof stem, "qmlog%d-%02d-%02d %02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    // O_EXCL: a second file made within the same second gets a counter rather
    // than emptying the first.
    for (int i = 0; i < kMaxNameTries; ++i) {
        std::string path = m_Folder + "/" + stem + (i ? "_" + std::to_string(i) : std::string()) + ".txt";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            m_Path = path;
            m_bOpen = 1;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

void CTextLog::WriteLine(const char *text)
{
    if (!text)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    if (!m_bOpen)
        return;
    // With a limit of 3 the first file takes two entries, because the third brings the count to 3
    // and opens the next file. That entry goes into the new file uncounted, so later files take
    // three.
    if (++m_nLines >= m_nEntryLimit) {
        CreateFileLocked();
        m_nLines = 0;
    }
    int ms = 0;
    struct tm tm = LocalNow(&ms);
    char stamp[64];
    int n = snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d:%03d ", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    std::string entry(stamp, (size_t)n);
    // With a four-digit year the stamp takes 24 bytes, which leaves 999 for the text.
    size_t room = kMaxEntry - entry.size();
    size_t length = strlen(text);
    if (length <= room) {
        entry.append(text, length);
    } else {
        // Cut at a whole character, keeping the closing line break so the next
        // entry's time stamp starts a line of its own.
        bool broken = text[length - 1] == '\n';
        // One byte is held back for the line break, so the entry stays within kMaxEntry.
        entry.append(text, Utf8CutLength(text, length, broken ? room - 1 : room));
        if (broken)
            entry += '\n';
    }
    int fd = open(m_Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write in append mode: the entry stays whole even beside another
    // process writing the same file.
    ssize_t ignored = write(fd, entry.data(), entry.size());
    (void)ignored;
    close(fd);
}

} // namespace clientcore
