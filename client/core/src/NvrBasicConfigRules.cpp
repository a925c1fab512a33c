/*
 * Reads, corrects, checks and saves a server's basic settings, kept as name and value texts in
 * qmparam. ReadNvrBasicSettings returns corrected values and can list the corrections, which have
 * the form that WriteParams takes. For a save, BasicSaveParams builds such a list from the page,
 * ParamsStatement makes one SQL statement of it, and RunInTransaction executes it. The edit and
 * leave helpers apply the same limits while a field is being typed, and DriveListSchedule decides
 * when the drive list is due for another scan.
 */
#include "NvrBasicConfigRules.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>

#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "DBLayer.h"

namespace clientcore {

namespace {

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The comparison includes the end of the text, so a trailing separator still yields its last,
    // empty part.
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Reads leading digits and gives 0 when there are none, so an empty or missing setting counts as
// 0.
int Value(const std::string &text)
{
    return atoi(text.c_str());
}

const char *const kBasicKeys[] = {"MServerName",     "MServerPort",       "MAutoDeleteFile", "MDirFreeSpace",
                                  "MEnableTimedDeletion", "MKeepRecordDays", "MRecordLength", "MEventLogSaveDay",
                                  "MAlarmLogSaveDay", "MTotalDir",        "MSaveDir"};

} // namespace

// Cuts after n characters of UTF-8, not bytes. Bytes of the form 10xxxxxx continue a character and
// are not counted, and the cut falls just before the next character starts, so none is split.
std::string FirstChars(const std::string &text, size_t n)
{
    size_t chars = 0, i = 0;
    for (; i < text.size(); ++i) {
        if (((unsigned char)text[i] & 0xC0) != 0x80) {
            if (chars == n)
                break;
            ++chars;
        }
    }
    return text.substr(0, i);
}

size_t CharCount(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string TrimSetting(const std::string &text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

const char *const kRecordLengths[6] = {"5", "10", "15", "20", "25", "30"};

// Turns "D:*500*120;E:*800*300" into two rows of drive, size and free space, all left as text.
// Only the first 255 characters are used, so an entry cut there may lack a part and be skipped.
std::vector<DriveRow> ParseTotalDir(const std::string &totalDir)
{
    std::vector<DriveRow> rows;
    for (const std::string &entry : Split(FirstChars(totalDir, 255), ';')) {
        if (entry.empty())
            continue;
        std::vector<std::string> f = Split(entry, '*');
        if (f.size() != 3 || f[0].empty()) {
            ClientDebugPrint(1, "basic settings: drive list entry \"%s\" skipped (not drive*size*free)",
                             entry.c_str());
            continue;
        }
        rows.push_back({f[0], f[1], f[2]});
    }
    return rows;
}

// Compares whole entries, ignoring case: "d:" is found in "C:;D:", while "D" is not.
bool SaveDirHasDrive(const std::string &saveDir, const std::string &drive)
{
    if (drive.empty())
        return false;
    for (const std::string &entry : Split(saveDir, ';'))
        if (strcasecmp(entry.c_str(), drive.c_str()) == 0)
            return true;
    return false;
}

std::string JoinSaveDir(const std::vector<std::string> &drives)
{
    std::string out;
    for (const std::string &d : drives) {
        if (!out.empty())
            out += ";";
        out += d;
    }
    return out;
}

std::string CorrectFreeSpace(const std::string &text)
{
    return Value(text) < 500 ? "500" : text;
}

// Limits the days to 1 to 120; a text already in range is returned as it is, not rewritten.
std::string CorrectKeepDays(const std::string &text)
{
    int v = Value(text);
    if (v < 1)
        return "1";
    if (v > 120)
        return "120";
    return text;
}

// Waits for four characters before raising a low value, so that "60" can still grow into "600"
// while typing; FreeSpaceOnLeave deals with what stays too short.
std::string FreeSpaceOnEdit(const std::string &text)
{
    return text.size() >= 4 && Value(text) < 500 ? "500" : text;
}

// Equal values are included so that a form such as "0500" is also rewritten as "500".
std::string FreeSpaceOnLeave(const std::string &text)
{
    return text.empty() || Value(text) <= 500 ? "500" : text;
}

// An empty field is left alone so the user can clear it and type anew. "0" becomes "1" at once,
// and "121" becomes "120".
std::string KeepDaysOnEdit(const std::string &text)
{
    if (!text.empty() && Value(text) < 1)
        return "1";
    if (text.size() >= 3 && Value(text) > 120)
        return "120";
    return text;
}

// An empty field no longer passes here; the limits themselves are rewritten too, so "01" becomes
// "1".
std::string KeepDaysOnLeave(const std::string &text)
{
    if (text.empty() || Value(text) <= 1)
        return "1";
    if (Value(text) >= 120)
        return "120";
    return text;
}

// Picks the first entry that begins with the stored text, or index 5 ("30") when none does. "15"
// gives index 2.
int RecordLengthIndex(const std::string &stored)
{
    // Handled first because comparing zero characters would match entry 0.
    if (stored.empty())
        return 5;
    for (int i = 0; i < 6; ++i)
        if (strncmp(kRecordLengths[i], stored.c_str(), stored.size()) == 0)
            return i;
    return 5;
}

// The first failing rule decides the answer, so a reserved port is reported even when the name is
// blank. *port is written only on Ok and may be null.
BasicCheck CheckBasicFields(const std::string &nameIn, const std::string &portIn, int *port)
{
    std::string name = TrimSetting(nameIn), portText = TrimSetting(portIn);
    if (portText == "43606" || portText == "23606")
        return BasicCheck::ReservedPort;
    if (name.empty() || portText.empty())
        return BasicCheck::Blank;
    // Allowing digits only, at most five, rules out signs and keeps the number well within an int;
    // "99999" gets past here and fails the range test below.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return BasicCheck::PortRange;
    int v = Value(portText);
    if (v < 1 || v > 65535)
        return BasicCheck::PortRange;
    // Both limits are needed because one UTF-8 character can take several bytes.
    if (CharCount(name) > (size_t)kServerNameChars || name.size() > (size_t)kServerNameBytes)
        return BasicCheck::NameTooLong;
    if (port)
        *port = v;
    return BasicCheck::Ok;
}

// Returns -1 on a failed query and leaves *out untouched. Settings without a row read as an empty
// text or 0, and then pass through the same corrections as stored ones.
int ReadNvrBasicSettings(CMySQLConfig &db, NvrBasicSettings *out,
                         std::vector<std::pair<std::string, std::string>> *corrections)
{
    CMySqlDatabase &c = db.Connection();
    dblayer::SqlStatement s(c);
    s.Raw("SELECT MName, MValue FROM qmparam WHERE MName IN (");
    for (size_t i = 0; i < sizeof kBasicKeys / sizeof kBasicKeys[0]; ++i)
        (i ? s.Raw(", ") : s).Text(kBasicKeys[i]);
    s.Raw(")");
    DBReadStatus status;
    MYSQL_RES *res = dblayer::RunQuery(c, s, &status);
    if (status == DBReadStatus::Failed)
        return -1;
    std::map<std::string, std::string> v;
    if (res) {
        CMySqlRecordset rs(res);
        for (; rs.GetRow(); rs.FetchRow()) {
            const char *name = rs.GetField("MName");
            const char *value = rs.GetField("MValue");
            if (name)
                v[name] = value ? value : "";
        }
    }
    NvrBasicSettings r;
    r.serverName = v["MServerName"];
    r.serverPort = v["MServerPort"];
    r.autoDelete = Value(v["MAutoDeleteFile"]);
    r.freeSpace = v["MDirFreeSpace"];
    r.timedDeletion = Value(v["MEnableTimedDeletion"]);
    r.keepDays = v["MKeepRecordDays"];
    r.recordLength = v["MRecordLength"];
    r.eventLogDays = Value(v["MEventLogSaveDay"]);
    r.alarmLogDays = Value(v["MAlarmLogSaveDay"]);
    r.totalDir = v["MTotalDir"];
    r.saveDir = v["MSaveDir"];
    std::string fs = CorrectFreeSpace(r.freeSpace), kd = CorrectKeepDays(r.keepDays);
    if (corrections) {
        corrections->clear();
        // A value is listed only if the correction changed it; a missing MDirFreeSpace, for
        // example, is listed as "500".
        if (fs != r.freeSpace)
            corrections->push_back({"MDirFreeSpace", fs});
        if (kd != r.keepDays)
            corrections->push_back({"MKeepRecordDays", kd});
    }
    r.freeSpace = fs;
    r.keepDays = kd;
    *out = r;
    return 0;
}

// Runs the statements in order and stops at the first failure. Returns 0 only after a successful
// commit.
int RunInTransaction(CMySQLConfig &db, const std::vector<std::string> &statements)
{
    CMySqlDatabase &c = db.Connection();
    // The scope holds the connection's lock and never reconnects inside it:
    // no other thread's statement lands in the transaction, none of ours outside.
    CMySqlDatabase::TransactionScope scope(c);
    bool ok = scope.Ok();
    // An empty statement counts as a failure, which is how ParamsStatement reports that it could
    // not build one.
    for (size_t i = 0; ok && i < statements.size(); ++i)
        ok = !statements[i].empty() && c.ExecuteSQL(statements[i].c_str()) && scope.Ok();
    if (ok && scope.Commit())
        return 0;
    ClientDebugPrint(1, "server settings: save rolled back (error %d)", c.GetErrorNo());
    return -1;
}

std::string ParamsStatement(CMySQLConfig &db, const std::vector<std::pair<std::string, std::string>> &params)
{
    if (params.empty())
        return "";
    dblayer::SqlStatement s(db.Connection(), 4096 + params.size() * 1200);
    s.Raw("REPLACE INTO qmparam (MName, MValue) VALUES ");
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            s.Raw(", ");
        s.Raw("(").Text(params[i].first.c_str()).Raw(", ").Text(params[i].second.c_str()).Raw(")");
    }
    // Gives an empty text if the statement did not build correctly, so no partial SQL is run.
    return s.ok() ? s.sql() : "";
}

// An empty list gives an empty statement and therefore -1, so callers with nothing to write should
// not call this.
int WriteParams(CMySQLConfig &db, const std::vector<std::pair<std::string, std::string>> &params)
{
    return RunInTransaction(db, {ParamsStatement(db, params)});
}

// The port is not part of this list. The timed deletion switch is included only if it differs from
// the stored value, and the save directories only if there are any, so an empty selection leaves
// the stored one in place.
std::vector<std::pair<std::string, std::string>> BasicSaveParams(const NvrBasicSettings &page,
                                                                 const NvrBasicSettings &stored)
{
    std::vector<std::pair<std::string, std::string>> p;
    p.push_back({"MServerName", TrimSetting(page.serverName)});
    p.push_back({"MAutoDeleteFile", std::to_string(page.autoDelete)});
    p.push_back({"MDirFreeSpace", CorrectFreeSpace(page.freeSpace)});
    if (page.timedDeletion != stored.timedDeletion)
        p.push_back({"MEnableTimedDeletion", std::to_string(page.timedDeletion)});
    p.push_back({"MKeepRecordDays", CorrectKeepDays(page.keepDays)});
    p.push_back({"MEventLogSaveDay", std::to_string(page.eventLogDays)});
    p.push_back({"MAlarmLogSaveDay", std::to_string(page.alarmLogDays)});
    p.push_back({"MRecordLength", page.recordLength});
    if (!page.saveDir.empty())
        p.push_back({"MSaveDir", page.saveDir});
    return p;
}

void DriveListSchedule::Start(Clock::time_point now)
{
    m_Next = now + std::chrono::minutes(30);
    m_nSoon = 0;
}

// Asks for three scans half a second apart, replacing whatever time was planned before.
void DriveListSchedule::RescanSoon(Clock::time_point now)
{
    m_nSoon = 3;
    m_Next = now + std::chrono::milliseconds(500);
}

// Changes the schedule when it returns true, so the caller must scan then. After RescanSoon at 0
// ms, calls at 500, 1000 and 1500 ms are due and lower m_nSoon from 3 to 0; the next scan is 30
// minutes after the last of them.
bool DriveListSchedule::Due(Clock::time_point now)
{
    if (now < m_Next)
        return false;
    if (m_nSoon > 0 && --m_nSoon > 0)
        m_Next = now + std::chrono::milliseconds(500);
    else
        m_Next = now + std::chrono::minutes(30);
    return true;
}

} // namespace clientcore
