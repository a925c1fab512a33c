/*
 * Builds one ServerSettings value from the program settings and hands out a process-wide copy of
 * it. The first GetServerSettings call loads it; ReloadServerSettings loads it again whenever the
 * settings have changed. Both work under the same mutex, so two threads never load at once. The
 * small lookup helpers write to a field only when its setting is found, so whatever ServerSettings
 * starts with stays as the default.
 */
#include "ServerSettings.h"

#include <stdlib.h>

#include <mutex>

#include "ChildProcess.h"
#include "ProgramSettings.h"

namespace {

std::mutex g_Lock;
ServerSettings g_Settings;
bool g_Loaded = false;

bool Lookup(const char *name, std::string *out)
{
    return LookupProgramSetting(SERVER_SETTINGS_KEY, name, out);
}

void Int(const char *name, int *value, int min, int max)
{
    std::string v;
    if (!Lookup(name, &v))
        return;
    char *end = NULL;
    long n = strtol(v.c_str(), &end, 10);
    // The whole text must be a number in the range, otherwise the default stays: "80x" stops at
    // the x and is ignored. Empty text parses as 0, which the minimum of 1 used by each caller
    // refuses.
    if (end && *end == '\0' && n >= min && n <= max)
        *value = (int)n;
}

void Bool(const char *name, bool *value)
{
    std::string v;
    // Once the setting is found, any other text, "TRUE" and "on" included, means false, even where
    // the default is true.
    if (Lookup(name, &v))
        *value = v == "1" || v == "true" || v == "yes";
}

void Text(const char *name, std::string *value)
{
    std::string v;
    if (Lookup(name, &v))
        *value = v;
}

ServerSettings Load()
{
    ServerSettings s;
    Int("DESKHUB_RTSP_PORT", &s.rtspPort, 1, 65535);
    Int("DESKHUB_DISCOVERY_PORT", &s.discoveryPort, 1, 65535);
    Int("DESKHUB_NETWORK_WAIT_TRIES", &s.networkWaitTries, 1, 1000000);
    Bool("DESKHUB_ALLOW_LOOPBACK", &s.allowLoopback);
    Bool("DESKHUB_DISCOVERY_JOIN_GROUP", &s.discoveryJoinGroup);
    Text("DESKHUB_DEFAULT_USER_PASSWORD", &s.defaultUserPassword);
    Int("DESKHUB_DATAGRAM_QUEUE_LIMIT", &s.datagramQueueLimit, 1, 1000000);
    Int("DESKHUB_PROBE_PER_SECOND", &s.probeAnswersPerSecond, 1, 100000);
    Int("DESKHUB_DEAD_CLIENT_CHECKS", &s.deadClientChecks, 1, 100000);
    Text("DESKHUB_DB_SCRIPT", &s.dbScript);
    Text("DESKHUB_SUPPORT_URL", &s.supportUrl);
    Text("DESKHUB_WEBSITE_URL", &s.websiteUrl);
    // With no setting, XDG_DATA_HOME comes first, then HOME, then /tmp; an empty variable counts
    // as unset. HOME=/home/a gives /home/a/.local/share/deskhub.
    if (!Lookup("DESKHUB_DATA_DIR", &s.dataFolder)) {
        const char *xdg = getenv("XDG_DATA_HOME");
        const char *home = getenv("HOME");
        if (xdg && *xdg)
            s.dataFolder = std::string(xdg) + "/deskhub";
        else
            s.dataFolder = std::string(home && *home ? home : "/tmp") + "/.local/share/deskhub";
    }
    Text("DESKHUB_SMTP_CA_FILE", &s.smtpCaFile);
    // Built from the final data folder, so it must come after the block that settles it; its own
    // setting then overrides it.
    s.nasRoot = s.dataFolder + "/nas";
    Text("DESKHUB_NAS_ROOT", &s.nasRoot);
    Int("DESKHUB_SMB_PORT", &s.smbPort, 1, 65535);
    Text("DESKHUB_SMBCLIENT", &s.smbclientProgram);
    Text("DESKHUB_MOUNT_CIFS", &s.mountCifsProgram);
    Text("DESKHUB_UMOUNT", &s.umountProgram);
    Text("DESKHUB_INADYN", &s.inadynProgram);
    Text("DESKHUB_DDNS_HASH_PROVIDER", &s.ddnsHashProvider);
    Text("DESKHUB_DDNS_UPDATE_SERVER", &s.ddnsUpdateServer);
    Text("DESKHUB_DDNS_UPDATE_PATH", &s.ddnsUpdatePath);
    Text("DESKHUB_DDNS_CHECKIP_SERVER", &s.ddnsCheckipServer);
    Text("DESKHUB_DDNS_CHECKIP_PATH", &s.ddnsCheckipPath);
    Bool("DESKHUB_DDNS_SSL", &s.ddnsSsl);
    Bool("DESKHUB_DDNS_VERIFY_ADDRESS", &s.ddnsVerifyAddress);
    Bool("DESKHUB_WATCHDOG", &s.watchdog);
    s.hubwatchProgram = ExecutableFolder() + "/hubwatch";
    Text("DESKHUB_HUBWATCH", &s.hubwatchProgram);
    Bool("DESKHUB_FTP", &s.ftp);
    s.hubftpProgram = ExecutableFolder() + "/hubftp";
    Text("DESKHUB_HUBFTP", &s.hubftpProgram);
    Int("DESKHUB_FTP_PORT", &s.ftpPort, 1, 65535);
    Text("DESKHUB_FTP_USER", &s.ftpUser);
    Text("DESKHUB_FTP_PASSWORD", &s.ftpPassword);
    return s;
}

} // namespace

const ServerSettings &GetServerSettings()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    if (!g_Loaded) {
        g_Settings = Load();
        g_Loaded = true;
    }
    return g_Settings;
}

void ReloadServerSettings()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Settings = Load();
    // Marks the value as loaded, so a reload before the first read is not repeated by that read.
    g_Loaded = true;
}
