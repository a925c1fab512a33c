// The rules of a server's basic settings page without its widgets: the
// drive list text, the field corrections, the checks of a save, the qmparam
// keys read at opening and written in one statement, and the drive-list
// request schedule. The page (client/ui CNvrBasicConfig) shows what these say.
#ifndef CLIENTCORE_NVRBASICCONFIGRULES_H
#define CLIENTCORE_NVRBASICCONFIGRULES_H

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace clientcore {

class CMySQLConfig;

// One entry of MTotalDir ("C:*465.8*120.3"): the drive as the server names
// it, its size and free space in GB as the server wrote them.
struct DriveRow {
    std::string drive;
    std::string total;
    std::string free;
};

// The entries within the first 255 characters; an entry that is not three
// "*"-separated fields with a drive name is skipped (and logged).
std::vector<DriveRow> ParseTotalDir(const std::string &totalDir);
// True when one ";"-separated entry of MSaveDir is the drive, without regard
// to case ("c:" ticks "C:", "C:" does not tick "CC:").
bool SaveDirHasDrive(const std::string &saveDir, const std::string &drive);
std::string JoinSaveDir(const std::vector<std::string> &drives);

// Text helpers both settings pages use: the text without surrounding white
// space; the first n characters of UTF-8 text (never half a character); its
// number of characters.
std::string TrimSetting(const std::string &text);
std::string FirstChars(const std::string &text, size_t n);
size_t CharCount(const std::string &text);

// Corrections of the stored values at opening (and at saving).
std::string CorrectFreeSpace(const std::string &text);   // below 500: "500"
std::string CorrectKeepDays(const std::string &text);    // below 1: "1"; above 120: "120"
// The typing rules: on every change, and on leaving the field.
std::string FreeSpaceOnEdit(const std::string &text);
std::string FreeSpaceOnLeave(const std::string &text);
std::string KeepDaysOnEdit(const std::string &text);
std::string KeepDaysOnLeave(const std::string &text);

// The scheduled recording lengths, in list order.
extern const char *const kRecordLengths[6];
// The first entry whose text begins with the stored text; "30" for an empty one.
int RecordLengthIndex(const std::string &stored);

// Limits of the fields, in characters, and of the stored name, in bytes.
const int kServerNameChars = 64;
const int kServerNameBytes = 255;
const int kPortChars = 5;
const int kFreeSpaceChars = 7;

enum class BasicCheck {
    Ok,
    ReservedPort,   // 23606 or 43606 (600130)
    Blank,          // name or port empty (600127)
    PortRange,      // outside 1..65535 (200002)
    NameTooLong,    // more than the stored name holds: refused, never cut
};
// name and port trimmed; *port the port's value when Ok.
BasicCheck CheckBasicFields(const std::string &name, const std::string &portText, int *port);

// The page's settings as stored in qmparam (texts UTF-8).
struct NvrBasicSettings {
    std::string serverName;
    std::string serverPort;
    int autoDelete = 0;           // MAutoDeleteFile, list index 0..2
    std::string freeSpace;        // MDirFreeSpace
    int timedDeletion = 0;        // MEnableTimedDeletion
    std::string keepDays;         // MKeepRecordDays
    std::string recordLength;     // MRecordLength
    int eventLogDays = 0;         // MEventLogSaveDay, list index 0..5
    int alarmLogDays = 0;         // MAlarmLogSaveDay
    std::string totalDir;         // MTotalDir (the server's)
    std::string saveDir;          // MSaveDir
};

// Reads every key in one query; a missing key reads as 0 or "". The
// corrections of MDirFreeSpace and MKeepRecordDays are applied to *out and
// listed in *corrections (key, value) for the caller to write back.
// 0, or -1 when the query failed (*out left as it was).
int ReadNvrBasicSettings(CMySQLConfig &db, NvrBasicSettings *out,
                         std::vector<std::pair<std::string, std::string>> *corrections);
// Runs the statements in one transaction on the server's connection, which
// stays locked meanwhile: 0 when all were committed, -1 when any failed or
// the connection was made anew on the way (the tables are then as before;
// nothing is sent twice). The tables must be transactional (InnoDB).
int RunInTransaction(CMySQLConfig &db, const std::vector<std::string> &statements);
// The REPLACE of (key, value) pairs into qmparam as one statement; "" when
// it cannot be built.
std::string ParamsStatement(CMySQLConfig &db, const std::vector<std::pair<std::string, std::string>> &params);
// Writes (key, value) pairs in one statement: all of them or none.
int WriteParams(CMySQLConfig &db, const std::vector<std::pair<std::string, std::string>> &params);
// The keys a save writes: the name, the deletion and log settings, the
// timed deletion only when it differs from stored, MSaveDir only when
// saveDir is not empty. MServerPort and MTotalDir are never written.
std::vector<std::pair<std::string, std::string>> BasicSaveParams(const NvrBasicSettings &page,
                                                                 const NvrBasicSettings &stored);

// When the page asks the server for its drive list: every 30 minutes, and
// three times 500 ms apart after the network storage list closed. Time is
// the caller's (an injected clock).
class DriveListSchedule {
public:
    using Clock = std::chrono::steady_clock;
    void Start(Clock::time_point now);
    void RescanSoon(Clock::time_point now);
    // True when a request is due now (then the next one is planned).
    bool Due(Clock::time_point now);

private:
    Clock::time_point m_Next;
    int m_nSoon = 0;   // requests of a rescan still to send
};

} // namespace clientcore

#endif
