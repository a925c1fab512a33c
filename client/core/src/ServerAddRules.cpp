/*
 * Checks the fields entered for a server and turns them into a database row. CheckServerFields
 * looks at the text alone, CheckServerAddress asks the database whether another server already has
 * the address, and MakeServerRow builds the row to store. MakeServerRow refuses nothing itself, so
 * the checks have to come before it.
 */
#include "ServerAddRules.h"

#include <stdlib.h>
#include <string.h>

#include "CMySQLConfig.h"
#include "WideText.h"

namespace clientcore {

namespace {

int Port(const std::string &text) { return atoi(text.c_str()); }

// size must be at least 1, because one byte is kept for the terminator.
void Copy(char *to, size_t size, const std::string &text)
{
    // Whole characters only.
    size_t n = Utf8CutLength(text.data(), text.size(), size - 1);
    memcpy(to, text.data(), n);
    to[n] = 0;
}

} // namespace

ServerFieldError CheckServerFields(const ServerFields &f)
{
    if (f.address.empty() || f.port.empty() || f.user.empty() || f.password.empty())
        return ServerFieldError::Empty;
    long port = strtol(f.port.c_str(), nullptr, 10);
    if (port < 1 || port > 65535)
        return ServerFieldError::PortRange;
    int control = Port(f.port), sql = Port(f.sqlPort), rtsp = Port(f.rtspPort);
    // Compared as numbers, so "080" and "80" count as equal.
    if (control == sql || control == rtsp || sql == rtsp)
        return ServerFieldError::EqualPorts;
    return ServerFieldError::None;
}

ServerFieldError CheckServerAddress(CMySQLConfig &db, const std::string &address, int editedId)
{
    DBReadStatus status = DBReadStatus::Failed;
    int id = db.DBGetNvrIDByIP(address.c_str(), &status);
    if (status == DBReadStatus::Failed)
        return ServerFieldError::Failed;
    // An editedId of 0 or less means a new server, where any hit is a clash. While server 5 is
    // edited, a hit on id 5 is the server itself.
    if (id > 0 && (editedId <= 0 || id != editedId))
        return ServerFieldError::Exists;
    return ServerFieldError::None;
}

NvrRow MakeServerRow(const ServerFields &f, const NvrRow *stored, int *changed)
{
    NvrRow row;
    // Starting from the stored row keeps the columns that the form does not carry.
    if (stored)
        row = *stored;
    else
        memset(&row, 0, sizeof row);
    Copy(row.MNvrName, sizeof row.MNvrName, f.name);
    Copy(row.MNvrIP, sizeof row.MNvrIP, f.address);
    Copy(row.MNvrUser, sizeof row.MNvrUser, f.user);
    Copy(row.MNvrPassword, sizeof row.MNvrPassword, f.password);
    row.MNvrPort = Port(f.port);
    row.MSqlPort = Port(f.sqlPort);
    row.MRtspPort = Port(f.rtspPort);
    row.MDevType = f.devType;
    // -1 reports that the status did not switch. A new row starts zeroed, so adding an enabled
    // server reports 1 and adding a disabled one reports -1.
    int now = -1;
    if ((row.MStatus == -1 || row.MStatus == 1) && !f.enable) {
        row.MStatus = 0;
        now = 0;
    } else if (row.MStatus == 0 && f.enable) {
        row.MStatus = 1;
        now = 1;
    }
    if (changed)
        *changed = now;
    return row;
}

} // namespace clientcore
