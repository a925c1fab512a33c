// The server add and edit dialog's rules: the checks of its fields in the
// order it makes them, and the row a proven login stores. Texts are UTF-8 as
// typed (trimmed); nothing here escapes them: the statement layer does, and
// the login goes out as typed.
#ifndef CLIENTCORE_SERVERADDRULES_H
#define CLIENTCORE_SERVERADDRULES_H

#include <string>

#include "DBRecords.h"

namespace clientcore {

class CMySQLConfig;

#define SERVER_DEFAULT_PORT "33606"
#define SERVER_DEFAULT_SQL_PORT "23606"
#define SERVER_DEFAULT_RTSP_PORT "43606"
#define SERVER_DEFAULT_USER "admin"
#define SERVER_NAME_MAX_CHARS 64
#define SERVER_ADDRESS_MAX_CHARS 32
#define SERVER_PORT_MAX_CHARS 5
#define SERVER_USER_MAX_CHARS 64
#define SERVER_PASSWORD_MAX_CHARS 32

struct ServerFields {
    std::string name, address, port, sqlPort, rtspPort, user, password;
    bool enable = true;
    int devType = 0;
};

enum class ServerFieldError {
    None,
    Empty,       // 900056: address, control port, user or password
    PortRange,   // 200002: control port outside 1..65535
    EqualPorts,  // 200004: two of the three ports alike
    Exists,      // 200003: another server at the address
    Failed,      // 680009: the address could not be looked up
};

// Steps 2 to 4: the fields alone.
ServerFieldError CheckServerFields(const ServerFields &fields);
// Step 5: the address alone decides (ports play no part); editing may keep
// its own. editedId 0 when adding.
ServerFieldError CheckServerAddress(CMySQLConfig &db, const std::string &address, int editedId);

// The row to store: the stored one when editing (stored non-null), else a
// new one; the enable box against the stored state. *changed: 0 disabled
// now, 1 enabled now, -1 neither.
NvrRow MakeServerRow(const ServerFields &fields, const NvrRow *stored, int *changed);

} // namespace clientcore

#endif
