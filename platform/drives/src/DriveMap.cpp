// The letter-to-folder map: a small table under one lock.
#include "DriveMap.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

#include "CRegistryHelper.h"

namespace {

struct Drive {
    std::string folder;      // absolute, no trailing '/' (but "/" itself)
    bool mountPoint = false;
};

std::mutex g_Lock;
std::map<char, Drive> g_Drives;

char Letter(char c)
{
    c = (char)toupper((unsigned char)c);
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

std::string TrimSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool HasDotDotOrControl(const std::string &path)
{
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

int SetLocked(char letter, const std::string &value, bool mountPoint)
{
    char l = Letter(letter);
    if (!l)
        return -1;
    if (value.empty()) {
        g_Drives.erase(l);
        return 0;
    }
    if (value[0] != '/' || HasDotDotOrControl(value))
        return -1;
    Drive d;
    d.folder = TrimSlashes(value);
    d.mountPoint = mountPoint;
    g_Drives[l] = d;
    return 0;
}

// "mount:/path" or "/path".
int SetFromSetting(char letter, const std::string &setting)
{
    static const char kMount[] = "mount:";
    if (setting.compare(0, sizeof kMount - 1, kMount) == 0)
        return SetLocked(letter, setting.substr(sizeof kMount - 1), true);
    return SetLocked(letter, setting, false);
}

bool IsMounted(const std::string &folder)
{
    FILE *f = fopen("/proc/self/mountinfo", "r");
    if (!f)
        return false;
    char line[4096];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        // id parent major:minor root mountpoint ...
        char mountPoint[4096];
        if (sscanf(line, "%*s %*s %*s %*s %4095s", mountPoint) != 1)
            continue;
        // Blanks and such are octal escapes in mountinfo.
        std::string decoded;
        for (size_t i = 0; mountPoint[i]; i++) {
            if (mountPoint[i] == '\\' && isdigit((unsigned char)mountPoint[i + 1]) &&
                isdigit((unsigned char)mountPoint[i + 2]) && isdigit((unsigned char)mountPoint[i + 3])) {
                decoded += (char)strtol(std::string(mountPoint + i + 1, 3).c_str(), NULL, 8);
                i += 3;
            } else {
                decoded += mountPoint[i];
            }
        }
        found = decoded == folder;
    }
    fclose(f);
    return found;
}

} // namespace

int DriveMapLoad(const std::string &dataFolder)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Drives.clear();
    for (char l = 'A'; l <= 'Z'; l++) {
        char env[32];
        snprintf(env, sizeof env, "DESKHUB_DRIVE_%c", l);
        const char *v = getenv(env);
        if (v && *v) {
            SetFromSetting(l, v);
            continue;
        }
        char name[4] = {l, ':', 0, 0};
        char value[1024] = {0};
        if (CRegistryHelper::GetStringValue(HKEY_LOCAL_MACHINE, DRIVEMAP_REGISTRY_KEY, name, "", value,
                                            sizeof value) &&
            value[0]) {
            SetFromSetting(l, value);
            continue;
        }
        if (l == 'C' && !dataFolder.empty())
            SetLocked('C', TrimSlashes(dataFolder) + "/C", false);
    }
    return (int)g_Drives.size();
}

int DriveMapSet(char letter, const std::string &folder, bool mountPoint)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    return SetLocked(letter, folder, mountPoint);
}

void DriveMapClear()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Drives.clear();
}

std::vector<char> DriveMapLetters()
{
    std::lock_guard<std::mutex> lock(g_Lock);
    std::vector<char> out;
    for (const auto &d : g_Drives)
        out.push_back(d.first);
    return out;
}

std::string DriveFolder(char letter)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    auto it = g_Drives.find(Letter(letter));
    return it == g_Drives.end() ? std::string() : it->second.folder;
}

std::string DriveToLocalPath(const std::string &drivePath)
{
    if (drivePath.size() < 2 || drivePath[1] != ':' || !Letter(drivePath[0]))
        return std::string();
    std::string rest = drivePath.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
        return std::string();
    if (HasDotDotOrControl(rest))
        return std::string();
    std::string folder = DriveFolder(drivePath[0]);
    if (folder.empty())
        return std::string();
    std::string out = folder == "/" ? std::string() : folder;
    bool lastSlash = false;
    for (char c : rest) {
        bool sep = c == '\\' || c == '/';
        if (sep && lastSlash)
            continue;
        out += sep ? '/' : c;
        lastSlash = sep;
    }
    if (out.empty())
        out = "/";
    return out;
}

std::string LocalToDrivePath(const std::string &localPath)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    char best = 0;
    size_t bestLen = 0;
    for (const auto &d : g_Drives) {
        const std::string &f = d.second.folder;
        size_t len = f == "/" ? 0 : f.size();
        bool prefix = localPath.compare(0, len, f == "/" ? "" : f) == 0 &&
                      (localPath.size() == len || localPath[len] == '/');
        if (prefix && (!best || len > bestLen)) {
            best = d.first;
            bestLen = len;
        }
    }
    if (!best)
        return std::string();
    std::string out = {best, ':'};
    for (size_t i = bestLen; i < localPath.size(); i++)
        out += localPath[i] == '/' ? '\\' : localPath[i];
    return out;
}

int DriveIsWritable(char letter)
{
    Drive d;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        auto it = g_Drives.find(Letter(letter));
        if (it == g_Drives.end())
            return 0;
        d = it->second;
    }
    return (!d.mountPoint || IsMounted(d.folder)) ? 1 : 0;
}

std::u16string DriveLogicalStrings()
{
    std::u16string out;
    for (char l : DriveMapLetters()) {
        out += (char16_t)l;
        out += u":\\";
        out += (char16_t)0;
    }
    out += (char16_t)0;
    return out;
}
