// The server program's own settings (not those of its database): each from
// the environment variable of its name, else from the registry store value of
// that name under HKLM SERVER_SETTINGS_KEY, else its default. The defaults are
// what real clients assume; other values serve tests.
#ifndef SERVER_SETTINGS_H
#define SERVER_SETTINGS_H

#include <string>

#include "DdnsProviders.h"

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

    // Alarm mail: the CA certificates that the mail server's certificate is
    // checked against ("" the system's).
    std::string smtpCaFile;               // DESKHUB_SMTP_CA_FILE

    // NAS units: mounted at <nasRoot>/<letter>.
    std::string nasRoot;                  // DESKHUB_NAS_ROOT, default <data folder>/nas
    int smbPort = 445;                    // DESKHUB_SMB_PORT
    std::string smbclientProgram = "/usr/bin/smbclient";     // DESKHUB_SMBCLIENT
    std::string mountCifsProgram = "/usr/sbin/mount.cifs";   // DESKHUB_MOUNT_CIFS
    std::string umountProgram = "/usr/bin/umount";           // DESKHUB_UMOUNT

    // Dynamic DNS through inadyn.
    std::string inadynProgram = "/usr/sbin/inadyn";          // DESKHUB_INADYN
    // The provider whose updates carry the hash (MDDNSHash) as the user name:
    // the one the client lists second.
    std::string ddnsHashProvider = kDdnsProviders[kDdnsHashProvider];   // DESKHUB_DDNS_HASH_PROVIDER
    // With an update server the settings go into a custom provider section.
    std::string ddnsUpdateServer;         // DESKHUB_DDNS_UPDATE_SERVER ("host[:port]")
    std::string ddnsUpdatePath;           // DESKHUB_DDNS_UPDATE_PATH
    std::string ddnsCheckipServer;        // DESKHUB_DDNS_CHECKIP_SERVER
    std::string ddnsCheckipPath;          // DESKHUB_DDNS_CHECKIP_PATH
    bool ddnsSsl = true;                  // DESKHUB_DDNS_SSL
    bool ddnsVerifyAddress = true;        // DESKHUB_DDNS_VERIFY_ADDRESS

    // Companion programs, found beside the executable unless named.
    bool watchdog = true;                 // DESKHUB_WATCHDOG
    std::string hubwatchProgram;          // DESKHUB_HUBWATCH
    bool ftp = true;                      // DESKHUB_FTP
    std::string hubftpProgram;            // DESKHUB_HUBFTP
    // The account the clients' recording download uses by default.
    int ftpPort = 2121;                   // DESKHUB_FTP_PORT
    std::string ftpUser = "root";         // DESKHUB_FTP_USER
    std::string ftpPassword = "wuNaxpeq"; // DESKHUB_FTP_PASSWORD
};

// Read once and kept; tests may call ReloadServerSettings after changing the
// environment.
const ServerSettings &GetServerSettings();
void ReloadServerSettings();

#endif
