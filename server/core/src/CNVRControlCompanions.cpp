// The programs the server runs beside itself, each kept and ended by its pid
// (never found by a name): the dynamic DNS client inadyn, the watchdog
// hubwatch (found by its lock file: a restarted server must not start a
// second one) and the FTP service hubftp. Also the automatic log-on, which
// has no counterpart here.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "CClientMutualModule.h"
#include "CMySQLConfig.h"
#include "CNVRControl.h"
#include "ChildProcess.h"
#include "DdnsConfig.h"
#include "DebugLog.h"
#include "DriveMap.h"
#include "PidLock.h"
#include "PrivateFiles.h"
#include "ServerSettings.h"

namespace {

// The first limit is passed to EndProcess for each companion that is ended, the second to the
// configuration check of inadyn. Both are in milliseconds.
const int kEndGraceMs = 2048;
const int kCheckConfigLimitMs = 10000;

// Guards only the command below. It is held just long enough to copy or replace it, never while a
// program is started.
std::mutex g_CommandLock;
std::vector<std::string> g_WatchdogCommand;

std::string DdnsFolder()
{
    return GetServerSettings().dataFolder + "/ddns";
}

std::string FtpFolder()
{
    return GetServerSettings().dataFolder + "/hubftp";
}

std::string WatchdogLock()
{
    return GetServerSettings().dataFolder + "/hubwatch.lock";
}

// The buffer starts zeroed, so a read that writes nothing gives an empty string, and strnlen keeps
// within the 256 bytes even without a terminator.
std::string Param(const char *name)
{
    char value[256] = {0};
    g_DBConfig.DBGetParam(name, value);
    return std::string(value, strnlen(value, sizeof value));
}

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a byte such as 0xC3 would be negative and be
    // escaped as a control character.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

} // namespace

// Takes effect at the next StartWatchdog; a watchdog already running keeps its old command. An
// empty command means that none is started.
void SetWatchdogCommand(const std::vector<std::string> &command)
{
    std::lock_guard<std::mutex> lock(g_CommandLock);
    g_WatchdogCommand = command;
}

// ---- dynamic DNS ----------------------------------------------------------------

void CNVRControl::RunDDNS(int bStopOnly)
{
    // The lock is recursive because companion methods call each other while holding it, as
    // CheckWatchdog does with StartWatchdog.
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    // The old client is ended in every case, so a call with 0 is a restart that picks up changed
    // settings, and ends with no client if the settings no longer allow one.
    if (m_DdnsPid > 0) {
        EndProcess(m_DdnsPid, kEndGraceMs);
        WriteDebugLog("dynamic DNS client (pid %d) ended", (int)m_DdnsPid);
        m_DdnsPid = 0;
    }
    if (bStopOnly == 1 || !g_DBConfig.IsOpen())
        return;
    int on = 0;
    // A parameter that cannot be read counts as switched off.
    if (g_DBConfig.DBGetParamInt("MDDNSOn", &on) != 0 || on == 0)
        return;

    const ServerSettings &settings = GetServerSettings();
    DdnsSettings s;
    s.server = Param("MDDNSServer");
    s.user = Param("MDDNSUsername");
    s.password = Param("MDDNSPwd");
    s.hostName = Param("MHostName");
    s.hash = Param("MDDNSHash");
    s.hashProvider = settings.ddnsHashProvider;
    s.updateServer = settings.ddnsUpdateServer;
    s.updatePath = settings.ddnsUpdatePath;
    s.checkipServer = settings.ddnsCheckipServer;
    s.checkipPath = settings.ddnsCheckipPath;
    s.ssl = settings.ddnsSsl;
    s.verifyAddress = settings.ddnsVerifyAddress;

    std::string folder = DdnsFolder();
    std::string config = folder + "/inadyn.conf";
    std::string refused = DdnsRefusedSetting(s);
    if (!refused.empty()) {
        // No file keeps the old settings (or their password) behind.
        unlink(config.c_str());
        WriteDebugLog("dynamic DNS not started: the setting %s holds a quote, a backslash, a line break or a "
                      "control character",
                      refused.c_str());
        return;
    }
    // Either a provider or an update server of one's own is enough, but the host name is needed in
    // both cases.
    if ((s.server.empty() && s.updateServer.empty()) || s.hostName.empty()) {
        WriteDebugLog("dynamic DNS not started: no provider or host name set");
        return;
    }
    // The outer folder comes first, as the cache folder and the configuration lie inside it. Any
    // failure ends the start before inadyn is run.
    if (!MakePrivateFolder(folder) || !MakePrivateFolder(folder + "/cache") ||
        !WritePrivateFile(config, InadynConfigText(s)))
        return;
    // The client's own words stay in its log, apart from ours.
    std::string output;
    // Lets inadyn check the file before it is started for good. The companion lock stays held
    // meanwhile, so the timer thread's checks can wait up to the 10 s limit.
    int rc = RunProcess(InadynCheckArgs(settings.inadynProgram, config), kCheckConfigLimitMs, &output);
    if (rc != 0) {
        WriteDebugLog("dynamic DNS not started: %s --check-config ended with %d", settings.inadynProgram.c_str(), rc);
        return;
    }
    SpawnOptions o;
    o.argv = InadynRunArgs(settings.inadynProgram, config, folder + "/cache", folder + "/inadyn.pid");
    o.outputFile = folder + "/inadyn.log";
    // This client is bound to the life of the server, unlike the watchdog, which has to survive
    // it.
    o.endWithParent = true;
    m_DdnsPid = SpawnProcess(o);
    if (m_DdnsPid < 0) {
        WriteDebugLog("dynamic DNS not started: %s: %s", settings.inadynProgram.c_str(), strerror(errno));
        // Zero stands for "no client" in all the checks here, so the negative result is not kept.
        m_DdnsPid = 0;
        return;
    }
    WriteDebugLog("dynamic DNS client started (pid %d)", (int)m_DdnsPid);
}

// ---- watchdog ----------------------------------------------------------------------

int CNVRControl::StartWatchdog()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    const ServerSettings &settings = GetServerSettings();
    std::vector<std::string> command;
    {
        std::lock_guard<std::mutex> guard(g_CommandLock);
        command = g_WatchdogCommand;
    }
    if (!settings.watchdog || command.empty())
        return -1;
    // The lock file decides, not m_WatchdogPid: a watchdog started by an earlier run of the server
    // is unknown to this object but must still prevent a second one.
    if (PidLockHolder(WatchdogLock()) != 0)
        return 0;   // it runs, whoever started it
    if (m_WatchdogPid > 0)
        ProcessRunning(m_WatchdogPid);   // reaps the one that ended
    SpawnOptions o;
    // Gives hubwatch the data folder, then "--", then the server's command word for word, so
    // options in that command stay apart from its own.
    o.argv = {settings.hubwatchProgram, settings.dataFolder, "--"};
    o.argv.insert(o.argv.end(), command.begin(), command.end());
    // What it starts writes where the server wrote; it outlives the server.
    o.keepOutput = true;
    o.newSession = true;
    pid_t pid = SpawnProcess(o);
    if (pid < 0) {
        WriteDebugLog("watchdog %s not started: %s", settings.hubwatchProgram.c_str(), strerror(errno));
        m_WatchdogPid = 0;
        return -1;
    }
    m_WatchdogPid = pid;
    WriteDebugLog("watchdog started (pid %d)", (int)pid);
    return 0;
}

// Called by the timer thread every 5 s. Forgets its own child if that has ended, then starts a new
// watchdog only when nobody holds the lock file.
int CNVRControl::CheckWatchdog()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    if (m_WatchdogPid > 0 && !ProcessRunning(m_WatchdogPid))
        m_WatchdogPid = 0;
    if (PidLockHolder(WatchdogLock()) != 0)
        return 0;
    return StartWatchdog();
}

// Ends the holder of the lock file, even one this run did not start. UninitControl calls it after
// the timer thread has been joined, since CheckWatchdog would otherwise start a new one. Returns 0
// when there was none.
int CNVRControl::KillWatchdog()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    pid_t holder = PidLockHolder(WatchdogLock());
    int rc = 0;
    if (holder > 0) {
        rc = EndProcess(holder, kEndGraceMs);
        WriteDebugLog("watchdog (pid %d) ended", (int)holder);
    }
    if (m_WatchdogPid > 0) {
        // A child that is not the lock holder was not ended above; this call only reaps it if it
        // has already exited.
        if (m_WatchdogPid != holder)
            ProcessRunning(m_WatchdogPid);
        m_WatchdogPid = 0;
    }
    return rc;
}

void CNVRControl::CheckCompanions()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    // An ended program is reaped and said once; it is started again by the
    // next restart request (inadyn) or the next start of the server (hubftp).
    if (m_DdnsPid > 0 && !ProcessRunning(m_DdnsPid)) {
        WriteDebugLog("dynamic DNS client (pid %d) has ended; see %s/inadyn.log", (int)m_DdnsPid, DdnsFolder().c_str());
        // Clearing the pid is what keeps the message from being repeated at the next check.
        m_DdnsPid = 0;
    }
    if (m_FtpPid > 0 && !ProcessRunning(m_FtpPid)) {
        WriteDebugLog("FTP service (pid %d) has ended; see %s/hubftp.log", (int)m_FtpPid, FtpFolder().c_str());
        m_FtpPid = 0;
    }
}

// ---- FTP service -----------------------------------------------------------------

void CNVRControl::WriteFtpConfig()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    const ServerSettings &s = GetServerSettings();
    if (!s.ftp)
        return;
    std::string drives;
    for (char letter : DriveMapLetters()) {
        if (!drives.empty())
            drives += ", ";
        // One entry per mapped letter, for example "D": {"folder": "/srv/d", "mount": true}. The
        // comma goes before each entry but the first, so no mapped drive gives an empty object and
        // the text stays valid JSON.
        drives += JsonString(std::string(1, letter)) + ": {\"folder\": " + JsonString(DriveFolder(letter)) +
                  ", \"mount\": " + (DriveIsMountPoint(letter) ? "true" : "false") + "}";
    }
    std::string text = "{\"port\": " + std::to_string(s.ftpPort) + ", \"user\": " + JsonString(s.ftpUser) +
                       ", \"password\": " + JsonString(s.ftpPassword) + ", \"drives\": {" + drives + "}}\n";
    if (MakePrivateFolder(FtpFolder()))
        WritePrivateFile(FtpFolder() + "/hubftp.json", text);
}

// Returns 0 when the service already runs or was started, and -1 when it is switched off or could
// not be started.
int CNVRControl::StartFtpService()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    const ServerSettings &s = GetServerSettings();
    if (!s.ftp)
        return -1;
    // The check also reaps a service that has ended, so a new one can take its place.
    if (m_FtpPid > 0 && ProcessRunning(m_FtpPid))
        return 0;
    // Written before the start, because the service gets the path of this file as its argument.
    WriteFtpConfig();
    SpawnOptions o;
    o.argv = {s.hubftpProgram, FtpFolder() + "/hubftp.json"};
    o.outputFile = FtpFolder() + "/hubftp.log";
    o.endWithParent = true;
    m_FtpPid = SpawnProcess(o);
    if (m_FtpPid < 0) {
        WriteDebugLog("FTP service %s not started: %s", s.hubftpProgram.c_str(), strerror(errno));
        m_FtpPid = 0;
        return -1;
    }
    WriteDebugLog("FTP service started on port %d (pid %d)", s.ftpPort, (int)m_FtpPid);
    return 0;
}

// Forgets the pid after ending the service, so a later call does not aim at a number the system
// may have given to another process.
void CNVRControl::StopFtpService()
{
    std::lock_guard<std::recursive_mutex> lock(m_CompanionLock);
    if (m_FtpPid > 0) {
        EndProcess(m_FtpPid, kEndGraceMs);
        m_FtpPid = 0;
    }
}

// ---- automatic log-on ---------------------------------------------------------------

int CNVRControl::SetAutoLogin(int nClientID, const AutoLoginPayload *)
{
    // There is no automatic log-on of the system to set: nothing is stored
    // (and the password goes nowhere); the answer is that of a first value
    // that could not be written.
    if (m_pClientMutual)
        m_pClientMutual->SendSetAutoLoginResult(nClientID, 1);
    // The caller sees a failure too, matching the result 1 sent to the client.
    return -1;
}

// Answers with fixed values and reads nothing from the database. Without a client module no answer
// goes out, yet the result is still 0.
int CNVRControl::GetAutoLogin(int nClientID)
{
    if (m_pClientMutual)
        m_pClientMutual->SendAutoLoginInfo(nClientID, "0", "", "");
    return 0;
}
