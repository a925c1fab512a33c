/*
 * Turns the dynamic DNS settings into the client's configuration text and argument lists, as pure
 * string work. DdnsRefusedSetting has to be asked first: InadynConfigText puts the values between
 * quotes without escaping, so it relies on that check having found nothing.
 */
#include "DdnsConfig.h"

#include "PlainText.h"

namespace {

std::string Quoted(const std::string &value)
{
    return "\"" + value + "\"";
}

} // namespace

bool DdnsValueUsable(const std::string &value)
{
    return !HasControlCharacter(value) && value.find_first_of("\"'\\") == std::string::npos;
}

std::string DdnsRefusedSetting(const DdnsSettings &s)
{
    // A string setting that is written to the file has to be listed here too, or it would go in
    // unchecked. The order decides which name is reported when several are refused.
    const std::pair<const char *, const std::string *> values[] = {
        {"MDDNSServer", &s.server},
        {"MDDNSUsername", &s.user},
        {"MDDNSPwd", &s.password},
        {"MHostName", &s.hostName},
        {"MDDNSHash", &s.hash},
        {"DESKHUB_DDNS_HASH_PROVIDER", &s.hashProvider},
        {"DESKHUB_DDNS_UPDATE_SERVER", &s.updateServer},
        {"DESKHUB_DDNS_UPDATE_PATH", &s.updatePath},
        {"DESKHUB_DDNS_CHECKIP_SERVER", &s.checkipServer},
        {"DESKHUB_DDNS_CHECKIP_PATH", &s.checkipPath},
    };
    for (const auto &v : values)
        if (!DdnsValueUsable(*v.second))
            return v.first;
    return std::string();
}

std::string InadynConfigText(const DdnsSettings &s)
{
    // An update server alone selects the custom section; the provider name is then no more than
    // part of its label, and may be empty.
    bool custom = !s.updateServer.empty();
    // The hash provider takes the hash where the others take the user name.
    bool hashed = !s.hashProvider.empty() && s.server == s.hashProvider;
    std::string out = "# Written by deskhub from its settings; replaced at every start of the client.\n";
    out += "period = 60\n";
    if (!s.verifyAddress)
        out += "verify-address = false\n";
    if (custom)
        out += "custom " + Quoted("deskhub@" + (s.server.empty() ? std::string("custom") : s.server)) + " {\n";
    else
        out += "provider " + Quoted("default@" + s.server) + " {\n";
    out += "    username = " + Quoted(hashed ? s.hash : s.user) + "\n";
    out += "    password = " + Quoted(s.password) + "\n";
    out += "    hostname = " + Quoted(s.hostName) + "\n";
    if (custom) {
        out += "    ssl = " + std::string(s.ssl ? "true" : "false") + "\n";
        out += "    ddns-server = " + Quoted(s.updateServer) + "\n";
        // %h and %i are left for the client to fill in with the host name and the address.
        out += "    ddns-path = " + Quoted(s.updatePath.empty() ? "/nic/update?hostname=%h&myip=%i" : s.updatePath) +
               "\n";
    }
    if (!s.checkipServer.empty()) {
        out += "    checkip-server = " + Quoted(s.checkipServer) + "\n";
        out += "    checkip-path = " + Quoted(s.checkipPath.empty() ? "/" : s.checkipPath) + "\n";
        // The one ssl setting governs the address check as well as the update.
        out += "    checkip-ssl = " + std::string(s.ssl ? "true" : "false") + "\n";
    }
    out += "}\n";
    return out;
}

std::vector<std::string> InadynCheckArgs(const std::string &program, const std::string &configFile)
{
    return {program, "--check-config", "-f", configFile};
}

// Every argument is a list element of its own, so a path with spaces needs no quoting.
std::vector<std::string> InadynRunArgs(const std::string &program, const std::string &configFile,
                                       const std::string &cacheDir, const std::string &pidFile)
{
    return {program, "-n", "-f", configFile, "--cache-dir", cacheDir, "-P", pidFile, "-l", "notice"};
}
