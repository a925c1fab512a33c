// The configuration file of the dynamic DNS client (Debian's inadyn 2.10)
// made from the settings, and its command lines. No I/O here.
//
// Every setting value goes into a quoted string of the file. A value that
// could close that string or start a line of its own (a quote, a backslash,
// a line break or another control character) is refused: the client is then
// not started. No other option is ever written from a setting.
#ifndef SERVERCORE_DDNS_CONFIG_H
#define SERVERCORE_DDNS_CONFIG_H

#include <string>
#include <vector>

struct DdnsSettings {
    // qmparam
    std::string server;      // MDDNSServer, the provider ("dyndns.org")
    std::string user;        // MDDNSUsername
    std::string password;    // MDDNSPwd
    std::string hostName;    // MHostName
    std::string hash;        // MDDNSHash
    // the program's settings
    std::string hashProvider;
    std::string updateServer, updatePath, checkipServer, checkipPath;
    bool ssl = true;
    bool verifyAddress = true;
};

// true when the value can stand in a quoted string of the file.
bool DdnsValueUsable(const std::string &value);
// The name of the first setting whose value is refused ("MDDNSPwd"), or "".
std::string DdnsRefusedSetting(const DdnsSettings &s);
// The file's text: a check every 60 s, one provider section (a custom one
// when an update server is set). Only for settings that are not refused.
std::string InadynConfigText(const DdnsSettings &s);

std::vector<std::string> InadynCheckArgs(const std::string &program, const std::string &configFile);
std::vector<std::string> InadynRunArgs(const std::string &program, const std::string &configFile,
                                       const std::string &cacheDir, const std::string &pidFile);

#endif
