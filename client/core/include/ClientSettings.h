// The client program's own settings (not those of qmparam): each from the
// environment variable of its name, else from the registry store value of that
// name under HKLM CLIENT_SETTINGS_KEY, else its default, the installed value.
// The passwords never go into a log line or onto a command line.
#ifndef CLIENTSETTINGS_H
#define CLIENTSETTINGS_H

#include <string>

#define CLIENT_SETTINGS_KEY "Software\\Quillmark ORV Pro\\deskview"

namespace clientcore {

class CMySQLConfig;

struct ClientDBSettings {
    std::string host = "127.0.0.1";               // DESKVIEW_DB_HOST: the client's own database
    std::string port = "23606";                   // DESKVIEW_DB_PORT
    std::string user = "root";
    std::string password = "tqBavrelmox";         // DESKVIEW_DB_PASSWORD
    std::string database = "orvclient";
    std::string serverUser = "root";              // DESKVIEW_SERVER_DB_USER: every server's "orvserver"
    std::string serverPassword = "tqBavrelmox";   // DESKVIEW_SERVER_DB_PASSWORD
};

ClientDBSettings ReadClientDBSettings();

// DESKVIEW_DEFAULT_USER_PASSWORD: what a client user with an empty password is
// given at start; a login with it must change it first.
std::string ReadDefaultUserPassword();
// DESKVIEW_DATA_DIR, default $XDG_DATA_HOME/deskview ($HOME/.local/share/deskview):
// the lock file, the drive folders, the automatic-login hand-over files.
std::string ReadClientDataFolder();
// DESKVIEW_WATCHDOG (1): 0 keeps the live page from starting deskwatch (tests
// that end the client by force do not want it back).
bool ReadClientWatchdogEnabled();

// The program's start: the wait for a network address, whether a loopback
// address will do (a computer used alone), and the script that starts the
// private database when it does not answer.
struct ClientStartSettings {
    int networkWaitTries = 3000;                  // DESKVIEW_NETWORK_WAIT_TRIES, 100 ms apart
    bool allowLoopback = false;                   // DESKVIEW_ALLOW_LOOPBACK (1)
    std::string dbScript;                         // DESKVIEW_DB_SCRIPT; "": scripts/db.sh above the program
    // The recording download's account on the servers' FTP service (user
    // "root", port 2121): the servers' own default.
    std::string ftpUser = "root";                 // DESKVIEW_FTP_USER
    std::string ftpPassword = "wuNaxpeq";         // DESKVIEW_FTP_PASSWORD
    int ftpPort = 2121;                           // DESKVIEW_FTP_PORT
    // The intercom: the first local SIP port the client's SIP client tries,
    // and the port the cameras take calls on.
    int sipPort = 5060;                           // DESKVIEW_SIP_PORT
    int cameraSipPort = 5060;                     // DESKVIEW_CAMERA_SIP_PORT
};

ClientStartSettings ReadClientStartSettings();

// The server link's: its UDP port, the server search and the death thresholds
// (liveness checks without a sign of life before a server counts as dead).
struct ClientLinkSettings {
    int udpPort = 8002;                           // DESKVIEW_UDP_PORT
    int discoveryPort = 2013;                     // DESKVIEW_DISCOVERY_PORT
    std::string discoveryGroup = "234.5.6.7";     // DESKVIEW_DISCOVERY_GROUP (an address)
    int deathChecksRemote = 10;                   // DESKVIEW_DEATH_CHECKS
    int deathChecksLocal = 30;                    // DESKVIEW_DEATH_CHECKS_LOCAL: a server on this computer
    // The database and RTSP ports given to a server the LAN search adds (its
    // answer names only its control port).
    int lanSqlPort = 23606;                       // DESKVIEW_LAN_SQL_PORT
    int lanRtspPort = 43606;                      // DESKVIEW_LAN_RTSP_PORT
};

// A value that is no number in the setting's range keeps the default.
ClientLinkSettings ReadClientLinkSettings();

// DESKVIEW_GL_REFUSED_RENDERERS, empty by default: OpenGL renderer names
// (parts of them, separated by commas) on which the tiles use the raster
// surface even though a context can be made.
std::string ReadGlRefusedRenderers();

// Opens g_DBConfig's database, or one server's "orvserver" at its address and
// database port (MNvrIP, MSqlPort).
bool OpenLocalDatabase(CMySQLConfig &db, const ClientDBSettings &settings);
bool OpenServerDatabase(CMySQLConfig &db, const char *address, int sqlPort, const ClientDBSettings &settings);

} // namespace clientcore

#endif
