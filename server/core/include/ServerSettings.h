// The server program's own settings (not those of its database): each from
// the environment variable of its name, else from the registry store value of
// that name under HKLM SERVER_SETTINGS_KEY, else its default. The defaults are
// what real clients assume; other values serve tests.
#ifndef SERVER_SETTINGS_H
#define SERVER_SETTINGS_H

#include <string>

#define SERVER_SETTINGS_KEY "Software\\Quillmark ORV Pro\\deskhub"

struct ServerSettings {
    int rtspPort = 43606;                 // DESKHUB_RTSP_PORT
    int discoveryPort = 2013;             // DESKHUB_DISCOVERY_PORT
    int networkWaitTries = 3000;          // DESKHUB_NETWORK_WAIT_TRIES, 100 ms apart
    bool allowLoopback = false;           // DESKHUB_ALLOW_LOOPBACK: 127.0.0.1 counts as an address
    bool discoveryJoinGroup = true;       // DESKHUB_DISCOVERY_JOIN_GROUP: 0 keeps tests on the host
                                          // network from joining (and reporting) the group
    std::string defaultUserPassword = "12345678";  // DESKHUB_DEFAULT_USER_PASSWORD
    int datagramQueueLimit = 512;         // DESKHUB_DATAGRAM_QUEUE_LIMIT
    int probeAnswersPerSecond = 20;       // DESKHUB_PROBE_PER_SECOND
    int deadClientChecks = 10;            // DESKHUB_DEAD_CLIENT_CHECKS (silent checks tolerated)
    std::string dbScript;                 // DESKHUB_DB_SCRIPT: the script that starts the database
    std::string dataFolder;               // DESKHUB_DATA_DIR, default $XDG_DATA_HOME/deskhub
    std::string supportUrl = "https://www.quillmark.example/support";  // DESKHUB_SUPPORT_URL
    std::string websiteUrl = "https://www.quillmark.example/";         // DESKHUB_WEBSITE_URL
};

// Read once and kept; tests may call ReloadServerSettings after changing the
// environment.
const ServerSettings &GetServerSettings();
void ReloadServerSettings();

#endif
