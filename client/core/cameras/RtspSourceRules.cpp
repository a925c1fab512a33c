/*
 * Turns the typed fields of an RTSP source into a camera row and stores it. The order is
 * TrimRtspFields, CheckRtspFields, then AddRtspSource or ModifyRtspSource: the two writes do not
 * check the fields again, and BuildRtspRow relies on the length check having passed. Both writes
 * look up the name first, keep a failed lookup apart from a free name, and report the step that
 * failed through what. No state is kept between calls.
 */
#include "RtspSourceRules.h"

#include <string.h>
#include <strings.h>

#include "CMySQLConfig.h"
#include "CQmLog.h"
#include "CameraListRules.h"
#include "DBReadStatus.h"
#include "QmLogRow.h"
#include "ScheduleRules.h"

namespace clientcore {

namespace {

const char kScheme[] = "rtsp://";
const size_t kSchemeLen = sizeof kScheme - 1;
// Every text column of qmipc holds this many bytes.
const size_t kColumnBytes = sizeof(((IpcDevInfo *)0)->MIPCName) - 1;

void Copy(char *field, size_t size, const std::string &text)
{
    // The checks refused what does not fit, so nothing is cut here.
    snprintf(field, size, "%s", text.c_str());
}

// The result exists only to sit in a comma expression: callers return the value after the comma,
// RtspWrite::Failed. what may be null.
bool Fail(std::string *what, const char *step)
{
    if (what)
        *what = step;
    return false;
}

bool ReadFailed(DBReadStatus s)
{
    return s == DBReadStatus::Failed || s == DBReadStatus::CannotOpen;
}

// The camera that has the name (0 none), or -1 when the read failed.
int CameraNamed(CMySQLConfig &db, const std::string &name)
{
    int found = 0;
    // Starts as Failed, so a lookup that leaves status untouched counts as a failed read and not
    // as a free name.
    DBReadStatus status = DBReadStatus::Failed;
    int id = db.DBGetIpcByName(name.c_str(), &found, &status);
    if (ReadFailed(status))
        return -1;
    return found ? id : 0;
}

} // namespace

void TrimRtspFields(RtspFields *f)
{
    f->name = TrimName(f->name);
    f->company = TrimName(f->company);
    f->user = TrimName(f->user);
    f->primary = TrimName(f->primary);
    f->secondary = TrimName(f->secondary);
}

bool IsRtspAddressWithHost(const std::string &url)
{
    if (url.size() <= kSchemeLen || strncasecmp(url.c_str(), kScheme, kSchemeLen) != 0)
        return false;
    std::string rest = url.substr(kSchemeLen);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last @ splits, so a password that holds an @ itself stays out of the host.
    size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        // A bracketed IPv6 host has colons of its own, so it must not reach the cut at ':' below.
        // "[::1]:554" gives close 4 and passes; "[]" gives 1 and is refused.
        return close != std::string::npos && close > 1;
    }
    rest = rest.substr(0, rest.find(':'));
    return !rest.empty();
}

RtspCheck CheckRtspFields(const RtspFields &f, std::string *field)
{
    if (f.name.empty())
        return RtspCheck::NameEmpty;
    if (f.name.find_first_of("+-_/\\") != std::string::npos)
        return RtspCheck::NameSigns;
    if (!IsRtspAddressWithHost(f.primary))
        return RtspCheck::BadPrimary;
    // Comes after the address check, so the name "a:b" with a bad address reports BadPrimary.
    // Slash and backslash do not get this far, as NameSigns has taken them.
    if (f.name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return RtspCheck::NameChars;
    // References, not copies; they live as long as f. The company is absent because BuildRtspRow
    // does not store it.
    const struct {
        const char *label;
        const std::string &text;
    } texts[] = {{"Name", f.name},         {"User Name", f.user}, {"Password", f.password}, {"Memo", f.memo},
                 {"Primary", f.primary}, {"Secondary", f.secondary}};
    for (const auto &t : texts)
        if (t.text.size() > kColumnBytes) {
            if (field)
                *field = t.label;
            return RtspCheck::TooLong;
        }
    return RtspCheck::Ok;
}

IpcDevInfo BuildRtspRow(const RtspFields &f)
{
    IpcDevInfo row;
    memset(&row, 0, sizeof row);
    Copy(row.MIPCName, sizeof row.MIPCName, f.name);
    row.MIPCType = 0;
    Copy(row.MRTSPURL1, sizeof row.MRTSPURL1, f.primary);
    // The column stays empty from the memset when the field holds nothing but the scheme, in any
    // case.
    if (strcasecmp(f.secondary.c_str(), kScheme) != 0)
        Copy(row.MRTSPURL2, sizeof row.MRTSPURL2, f.secondary);
    Copy(row.MUserName, sizeof row.MUserName, f.user);
    Copy(row.MPassword, sizeof row.MPassword, f.password);
    row.MEnable = f.enable;
    row.MStreamType = f.streamType;
    row.MProtocol = f.protocol;
    Copy(row.MCompany, sizeof row.MCompany, "RTSP Server");
    Copy(row.MRemarks, sizeof row.MRemarks, f.memo);
    row.MIndex = 0;
    return row;
}

RtspWrite AddRtspSource(CMySQLConfig &db, CQmLog *log, const RtspFields &f, int *newId, std::string *what)
{
    const int other = CameraNamed(db, f.name);
    if (other < 0)
        return Fail(what, "the check of the name (qmipc)"), RtspWrite::Failed;
    if (other > 0)
        return RtspWrite::Duplicate;
    IpcDevInfo row = BuildRtspRow(f);
    const int id = db.DBAddIpc(&row);
    if (id <= 0)
        return Fail(what, "the camera (qmipc)"), RtspWrite::Failed;
    if (newId)
        *newId = id;
    // Logged only once the insert has given an id, so a refused or failed add leaves no log row.
    if (log)
        log->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_ADD, LOG_OBJ_CAMERA, f.name.c_str());
    return RtspWrite::Done;
}

RtspWrite ModifyRtspSource(CMySQLConfig &db, CQmLog *log, int ipcId, const RtspFields &f, std::string *what)
{
    const int other = CameraNamed(db, f.name);
    if (other < 0)
        return Fail(what, "the check of the name (qmipc)"), RtspWrite::Failed;
    // The camera's own row may hold the name: saving camera 4 under its old name finds 4 and goes
    // on, while finding 7 is a duplicate.
    if (other > 0 && other != ipcId)
        return RtspWrite::Duplicate;
    IpcDevInfo row = BuildRtspRow(f);
    if (f.keepStoredPassword) {
        IpcDevInfo stored;
        memset(&stored, 0, sizeof stored);
        // Must stop here on failure: going on would write the zeroed stored.MPassword over the
        // real one.
        if (db.DBGetIpcByID(ipcId, &stored) != 0)
            return Fail(what, "the stored camera (qmipc)"), RtspWrite::Failed;
        memcpy(row.MPassword, stored.MPassword, sizeof row.MPassword);
    }
    if (db.DBModifyIpcByID(ipcId, &row) != 0)
        return Fail(what, "the camera (qmipc)"), RtspWrite::Failed;
    if (log)
        log->WriteLog(LOG_TYPE_OPERATION, LOG_FUN_MODIFY, LOG_OBJ_CAMERA, f.name.c_str());
    return RtspWrite::Done;
}

} // namespace clientcore
