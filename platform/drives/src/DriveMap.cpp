// The letter-to-folder map: a small table under one lock.
#include "DriveMap.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <map>
#include <mutex>

#include "CRegistryHelper.h"

namespace {

// Keeps the table of drive letters and their folders, and translates paths in both directions with
// it. DriveMapLoad rebuilds the table from the environment, the registry and a default for C,
// while the setters change single letters; new folders pass through SetLocked, which checks them.
// The path functions then look letters or folders up in that table. Whether a mount point is in
// use is not stored but read from the mount table at each question. NAS units are also written to
// the registry, where the next load finds them.
struct Drive {
    std::string folder;      // absolute, no trailing '/' (but "/" itself)
    bool mountPoint = false;
    bool fromEnvironment = false;   // the environment wins over the settings
};

// Not recursive: code that holds it must not call a function that locks it again, such as
// DriveFolder or DriveMapLetters. SetLocked and SetFromSetting expect the caller to hold it.
std::mutex g_Lock;
// Keys are upper case A to Z, and the map's order is what gives DriveMapLetters its sorted result.
std::map<char, Drive> g_Drives;

// Returns 0 for anything but a letter. As 0 is never a key, a lookup with it simply finds nothing.
// The unsigned cast keeps toupper defined for negative chars.
char Letter(char c)
{
    c = (char)toupper((unsigned char)c);
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

// "/srv/rec/" becomes "/srv/rec", while "/" stays. The prefix test in LocalToDrivePath and the
// comparison with mount points rely on this form.
std::string TrimSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Refuses ".." only as a whole part, between separators of either kind: "a/../b" is caught, "a..b"
// passes.
bool HasDotDotOrControl(const std::string &path)
{
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return true;
    size_t start = 0;
    // The bound includes size() so that a last, possibly empty, part is still looked at; start
    // then moves past it and ends the loop.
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

// An empty value unmaps and succeeds even if the letter was not mapped. A refused value leaves the
// earlier entry as it was; an accepted one replaces it whole, clearing fromEnvironment.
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
    // sizeof counts the closing zero, hence the minus 1: 7 - 1 = 6 characters to compare and skip.
    static const char kMount[] = "mount:";
    if (setting.compare(0, sizeof kMount - 1, kMount) == 0)
        return SetLocked(letter, setting.substr(sizeof kMount - 1), true);
    return SetLocked(letter, setting, false);
}

// mountinfo writes blanks and such as octal escapes.
std::string Unescape(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        // Needs three digits after the backslash. "\040" is read in base 8 as 32, a blank;
        // anything else is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && isdigit((unsigned char)field[i + 1]) &&
            isdigit((unsigned char)field[i + 2]) && isdigit((unsigned char)field[i + 3])) {
            out += (char)strtol(field.substr(i + 1, 3).c_str(), NULL, 8);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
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
            if (SetFromSetting(l, v) == 0)
                g_Drives[l].fromEnvironment = true;
            // A variable that is set settles the letter even if its value was refused: neither the
            // registry nor the default for C is tried.
            continue;
        }
        char name[4] = {l, ':', 0, 0};
        char value[1024] = {0};
        // An empty registry value counts as none, so C still gets its default and a removed NAS
        // unit stays unmapped.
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

int DriveMapSetNasUnit(char letter, const std::string &mountFolder)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    char l = Letter(letter);
    if (!l)
        return -1;
    // Only a free letter or an earlier mount point not set by the environment may be taken, so the
    // program's own folders cannot be replaced this way.
    auto it = g_Drives.find(l);
    if (it != g_Drives.end() && (!it->second.mountPoint || it->second.fromEnvironment))
        return -1;
    // Checked before the registry is written, so a refused folder is never stored.
    if (SetLocked(l, mountFolder, true) != 0)
        return -1;
    // Reads the folder back from the table to store its trimmed form. The size passed below adds 1
    // for the closing zero: "mount:/d/nas/N" is 14 characters, 15 bytes.
    std::string value = "mount:" + g_Drives[l].folder;
    char name[4] = {l, ':', 0, 0};
    CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, DRIVEMAP_REGISTRY_KEY, name, value.c_str(),
                              (uint32_t)value.size() + 1, REG_SZ);
    return 0;
}

int DriveMapRemoveNasUnit(char letter)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    char l = Letter(letter);
    auto it = g_Drives.find(l);
    if (!l || it == g_Drives.end() || !it->second.mountPoint || it->second.fromEnvironment)
        return -1;
    g_Drives.erase(it);
    // An empty value maps nothing at the next start.
    char name[4] = {l, ':', 0, 0};
    CRegistryHelper::SetValue(HKEY_LOCAL_MACHINE, DRIVEMAP_REGISTRY_KEY, name, "", 1, REG_SZ);
    return 0;
}

int DriveIsMountPoint(char letter)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    auto it = g_Drives.find(Letter(letter));
    return it != g_Drives.end() && it->second.mountPoint ? 1 : 0;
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
    // After the colon must come nothing or a separator, so "C:x" is refused.
    std::string rest = drivePath.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
        return std::string();
    if (HasDotDotOrControl(rest))
        return std::string();
    // DriveFolder takes the lock itself, so it must not be held here.
    std::string folder = DriveFolder(drivePath[0]);
    if (folder.empty())
        return std::string();
    // The root folder adds nothing, because the path brings its own slash: "R:\etc" gives "/etc".
    // Runs of separators shrink to one in the loop below.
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
        // The root counts as length 0, so it matches any absolute path and loses to every longer
        // folder.
        size_t len = f == "/" ? 0 : f.size();
        bool prefix = localPath.compare(0, len, f == "/" ? "" : f) == 0 &&
                      (localPath.size() == len || localPath[len] == '/');
        // The test on best lets the root be chosen at all, since 0 is not greater than the
        // starting bestLen. Of two letters with the same folder the first in order wins.
        if (prefix && (!best || len > bestLen)) {
            best = d.first;
            bestLen = len;
        }
    }
    if (!best)
        return std::string();
    std::string out = {best, ':'};
    // With "/data/C" matched, bestLen is 7, so "/data/C/a" continues at its slash and becomes
    // "C:\a".
    for (size_t i = bestLen; i < localPath.size(); i++)
        out += localPath[i] == '/' ? '\\' : localPath[i];
    return out;
}

int DriveIsWritable(char letter)
{
    // Copied under the lock, so that reading the mount table happens without holding it.
    Drive d;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        auto it = g_Drives.find(Letter(letter));
        if (it == g_Drives.end())
            return 0;
        d = it->second;
    }
    return (!d.mountPoint || IsMountedFolder(d.folder)) ? 1 : 0;
}

std::vector<MountEntry> ReadMountTable()
{
    std::vector<MountEntry> out;
    FILE *f = fopen("/proc/self/mountinfo", "r");
    if (!f)
        return out;
    char line[8192];
    while (fgets(line, sizeof line, f)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::vector<std::string> fields;
        for (char *save = NULL, *t = strtok_r(line, " \n", &save); t; t = strtok_r(NULL, " \n", &save))
            fields.push_back(t);
        if (fields.size() < 5)
            continue;
        MountEntry e;
        // Decoded only after the line is split, since a blank in the folder name would otherwise
        // break the field in two.
        e.point = Unescape(fields[4]);
        // The number of optional fields varies, so type and source are found from the lone "-";
        // the bound makes sure both exist.
        for (size_t i = 5; i + 2 < fields.size(); i++)
            if (fields[i] == "-") {
                e.type = Unescape(fields[i + 1]);
                e.source = Unescape(fields[i + 2]);
                break;
            }
        out.push_back(e);
    }
    fclose(f);
    return out;
}

// Wants the exact mount point; a folder further down inside a mount does not count. If the table
// cannot be opened, the answer is 0.
int IsMountedFolder(const std::string &folder)
{
    std::string f = TrimSlashes(folder);
    for (const MountEntry &e : ReadMountTable())
        if (e.point == f)
            return 1;
    return 0;
}

std::u16string DriveLogicalStrings()
{
    std::u16string out;
    // Four units per letter and a final zero: C and E give 9, an empty map gives a single zero.
    for (char l : DriveMapLetters()) {
        out += (char16_t)l;
        out += u":\\";
        out += (char16_t)0;
    }
    out += (char16_t)0;
    return out;
}

int DriveUnitReachable(const std::string &unit)
{
    if (unit.size() != 2 || unit[1] != ':' || !DriveIsWritable(unit[0]))
        return 0;
    struct stat st;
    // A mapping alone does not mean the folder exists, so it is checked on disk as well.
    std::string folder = DriveFolder(unit[0]);
    return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

double DriveFreeMB(const std::string &unit)
{
    if (!DriveUnitReachable(unit))
        return -1;
    struct statvfs vfs;
    if (statvfs(DriveFolder(unit[0]).c_str(), &vfs) != 0)
        return -1;
    // Blocks times block size, in doubles so the product cannot overflow an integer: 256 blocks of
    // 4096 bytes are 1 MB.
    return (double)vfs.f_bavail * (double)vfs.f_frsize / 1024.0 / 1024.0;
}
