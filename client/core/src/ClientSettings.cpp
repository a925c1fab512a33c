/*
 * Turns named program settings into the structs and values the client starts with. Text and Number
 * look a name up under CLIENT_SETTINGS_KEY and write to the target just when they find a usable
 * value, so whatever the target held before the call is the default. The two Open functions at the
 * end hand a filled ClientDBSettings on to CMySQLConfig::Open.
 */
#include "ClientSettings.h"

#include <stdlib.h>

#include <string>

#include "CMySQLConfig.h"
#include "ProgramSettings.h"

namespace clientcore {

namespace {

void Text(const char *name, std::string *value)
{
    std::string v;
    if (LookupProgramSetting(CLIENT_SETTINGS_KEY, name, &v))
        *value = v;
}

// Takes a value only if the whole text is a decimal number within low..high: for a port, "8080" is
// stored, while "8080x", "0" and "70000" leave *value as it was.
void Number(const char *name, int low, int high, int *value)
{
    std::string v;
    if (!LookupProgramSetting(CLIENT_SETTINGS_KEY, name, &v))
        return;
    char *end = NULL;
    long n = strtol(v.c_str(), &end, 10);
    if (end && *end == '\0' && n >= low && n <= high)
        *value = (int)n;
}

} // namespace

std::string ReadGlRefusedRenderers()
{
    std::string v;
    Text("DESKVIEW_GL_REFUSED_RENDERERS", &v);
    return v;
}

ClientLinkSettings ReadClientLinkSettings()
{
    ClientLinkSettings s;
    Number("DESKVIEW_UDP_PORT", 1, 65535, &s.udpPort);
    Number("DESKVIEW_DISCOVERY_PORT", 1, 65535, &s.discoveryPort);
    Text("DESKVIEW_DISCOVERY_GROUP", &s.discoveryGroup);
    Number("DESKVIEW_LAN_SQL_PORT", 1, 65535, &s.lanSqlPort);
    Number("DESKVIEW_LAN_RTSP_PORT", 1, 65535, &s.lanRtspPort);
    Number("DESKVIEW_DEATH_CHECKS", 1, 3600, &s.deathChecksRemote);
    Number("DESKVIEW_DEATH_CHECKS_LOCAL", 1, 3600, &s.deathChecksLocal);
    return s;
}

ClientStartSettings ReadClientStartSettings()
{
    ClientStartSettings s;
    Number("DESKVIEW_NETWORK_WAIT_TRIES", 1, 1000000, &s.networkWaitTries);
    int loopback = 0;
    Number("DESKVIEW_ALLOW_LOOPBACK", 0, 1, &loopback);
    s.allowLoopback = loopback == 1;
    Text("DESKVIEW_DB_SCRIPT", &s.dbScript);
    Text("DESKVIEW_FTP_USER", &s.ftpUser);
    Text("DESKVIEW_FTP_PASSWORD", &s.ftpPassword);
    Number("DESKVIEW_FTP_PORT", 1, 65535, &s.ftpPort);
    // 65535 - 29 is 65506, so sipPort + 29 is still a valid port number.
    Number("DESKVIEW_SIP_PORT", 1, 65535 - 29, &s.sipPort);
    Number("DESKVIEW_CAMERA_SIP_PORT", 1, 65535, &s.cameraSipPort);
    return s;
}

ClientDBSettings ReadClientDBSettings()
{
    ClientDBSettings s;
    Text("DESKVIEW_DB_HOST", &s.host);
    Text("DESKVIEW_DB_PORT", &s.port);
    Text("DESKVIEW_DB_PASSWORD", &s.password);
    Text("DESKVIEW_SERVER_DB_USER", &s.serverUser);
    Text("DESKVIEW_SERVER_DB_PASSWORD", &s.serverPassword);
    return s;
}

std::string ReadDefaultUserPassword()
{
    std::string value = "12345678";
    Text("DESKVIEW_DEFAULT_USER_PASSWORD", &value);
    return value;
}

// The setting is returned as it stands, without /deskview added. Otherwise a non-empty
// XDG_DATA_HOME is the base, then HOME, then /tmp: HOME=/home/u gives
// /home/u/.local/share/deskview.
std::string ReadClientDataFolder()
{
    std::string folder;
    Text("DESKVIEW_DATA_DIR", &folder);
    if (!folder.empty())
        return folder;
    const char *xdg = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    std::string base = (xdg && *xdg) ? xdg : std::string(home && *home ? home : "/tmp") + "/.local/share";
    return base + "/deskview";
}

bool ReadClientWatchdogEnabled()
{
    // A missing or out-of-range setting leaves the watchdog on.
    int on = 1;
    Number("DESKVIEW_WATCHDOG", 0, 1, &on);
    return on != 0;
}

bool OpenLocalDatabase(CMySQLConfig &db, const ClientDBSettings &s)
{
    return db.Open(s.host.c_str(), s.database.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str());
}

// Takes the account from s, but the address and port from the caller; s.host and s.port belong to
// the local database.
bool OpenServerDatabase(CMySQLConfig &db, const char *address, int sqlPort, const ClientDBSettings &s)
{
    std::string port = std::to_string(sqlPort);
    return db.Open(address, "orvserver", port.c_str(), s.serverUser.c_str(), s.serverPassword.c_str());
}

} // namespace clientcore
