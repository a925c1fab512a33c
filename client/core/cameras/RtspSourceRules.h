// The RTSP source page's rules without widgets: the checks of its fields,
// the qmipc row it writes, and the add and the edit of that row on the
// server's database (no credential check: the row is written directly).
#ifndef CLIENTCORE_RTSPSOURCERULES_H
#define CLIENTCORE_RTSPSOURCERULES_H

#include <string>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;
class CQmLog;

// The page's fields as typed (UTF-8); ReadRtspFields trims what the page trims.
struct RtspFields {
    std::string name, company, user, password, memo, primary, secondary;
    int enable = 1;
    int streamType = 2;   // 0 primary, 1 secondary, 2 automatch
    int protocol = 0;     // 0 UDP, 1 TCP
    // Editing: the password field still holds the stored password's mark,
    // so the stored one is written back.
    bool keepStoredPassword = false;
};
// Trims name, company, user and both addresses (password and memo as typed).
void TrimRtspFields(RtspFields *f);

enum class RtspCheck {
    Ok,
    NameEmpty,      // 900055
    NameSigns,      // 900162: + - _ / or backslash
    BadPrimary,     // 900057: no rtsp:// address with a host
    NameChars,      // 400008: one of \ / : * ? " < > |
    TooLong,        // a text longer than its column: refused, never cut
};
// The checks of OnApply and then of the write, in that order; on TooLong
// *field names the field ("Name", "Primary", ...).
RtspCheck CheckRtspFields(const RtspFields &f, std::string *field = nullptr);
// An rtsp:// address (any case) with a host after it.
bool IsRtspAddressWithHost(const std::string &url);

// The row an add writes (MIPCType 0, MCompany "RTSP Server", the ONVIF and
// recording columns 0 or empty); a secondary of only "rtsp://" is empty.
IpcDevInfo BuildRtspRow(const RtspFields &f);

enum class RtspWrite {
    Done,
    Duplicate,   // 900058: another camera has the name
    Failed,      // a statement failed: nothing (more) was written
};
// Adds the source: duplicate check, operation-log row, insert. *newId gets
// the row's MIPCID. log may be NULL.
RtspWrite AddRtspSource(CMySQLConfig &db, CQmLog *log, const RtspFields &f, int *newId, std::string *what);
// Writes the edited source over camera ipcId (the columns the camera pages
// write; MIndex, MModel, MNetMask and MIsConnected stay).
RtspWrite ModifyRtspSource(CMySQLConfig &db, CQmLog *log, int ipcId, const RtspFields &f, std::string *what);

} // namespace clientcore

#endif
