// The client's text log: files "qmlog<date> <time>.txt" under Logs in the
// program's folder, each entry its time stamp and text, a new file every
// 102,400 entries. Every entry opens, appends and closes the file, so a crash
// loses nothing already written.
#ifndef CTEXTLOG_H
#define CTEXTLOG_H

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace clientcore {

#define TEXT_LOG_ENTRY_LIMIT 102400

class CTextLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Creates the folder (and those above it), cleans it and creates the first
    // file. folder empty: "<program folder>/Logs".
    explicit CTextLog(const std::string &folder = std::string(), int entryLimit = TEXT_LOG_ENTRY_LIMIT,
                      Clock clock = Clock());
    CTextLog(const CTextLog &) = delete;
    CTextLog &operator=(const CTextLog &) = delete;

    // Called from any thread, also while the caller holds other locks (the
    // database connection's during a reconnect); takes only this log's lock.
    // Nothing happens for NULL or while no file could be made.
    void WriteLine(const char *text);

    bool IsOpen();
    std::string CurrentPath();
    const std::string &Folder() const { return m_Folder; }

    static std::string DefaultFolder();
    // The folder clean-up's rule for one regular file in the month given: a
    // ".txt" name dated by "qmlog<year>-<month>" before that month goes, one of
    // that month or later (or with no such date) stays; any other name goes.
    static bool IsRemovedByCleanUp(const char *name, int year, int month);

private:
    void CreateFileLocked();
    void CleanFolderLocked(int year, int month);
    struct tm LocalNow(int *millis);

    std::recursive_mutex m_Lock;   // guards everything below
    std::string m_Folder;
    int m_nEntryLimit;
    Clock m_Clock;
    int m_bOpen;
    int m_nLines;
    std::string m_Path;
};

} // namespace clientcore

#endif
