/*
 * Emulates registry keys and values on top of a per-user ini file. A root handle and a path are
 * joined into a section name, which is also what an opened key carries, so such a key can serve as
 * the root of later calls. Values are kept as text with a type prefix, "sz:" or "dword:", which
 * SetValue writes and ReadValue decodes for the getters. Nothing is cached here: reads and writes
 * work out the store path afresh.
 */
#include "CRegistryHelper.h"

#include "AppPaths.h"
#include "ProfileFile.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// section is the full name with its root, such as HKCU\Software\App. predefined marks the static
// roots below, which CloseKey must not delete.
struct RegistryKey {
    std::string section;
    bool predefined;
};

static RegistryKey g_hkcr{"HKCR", true};
static RegistryKey g_hkcu{"HKCU", true};
static RegistryKey g_hklm{"HKLM", true};
static RegistryKey g_hku{"HKU", true};
static RegistryKey g_hkcc{"HKCC", true};

HKEY const HKEY_CLASSES_ROOT = &g_hkcr;
HKEY const HKEY_CURRENT_USER = &g_hkcu;
HKEY const HKEY_LOCAL_MACHINE = &g_hklm;
HKEY const HKEY_USERS = &g_hku;
HKEY const HKEY_CURRENT_CONFIG = &g_hkcc;

namespace {

// "a\\b\\" and "\\a\\\\b" both name a\b, as in the registry.
bool SectionOf(HKEY root, const char *path, std::string *section)
{
    if (!root || !path)
        return false;
    std::string out = root->section;
    std::string part;
    bool any = false;
    for (const char *p = path;; p++) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) {
                out += '\\';
                out += part;
                any = true;
                part.clear();
            }
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
    // A path without a single part, such as an empty one or a lone backslash, is refused, so no
    // value lands in the root's own section.
    if (!any)
        return false;
    *section = out;
    return true;
}

std::string ValueKey(const char *name)
{
    return name && *name ? name : "@";
}

std::string Escape(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Reverses Escape. A lone backslash at the end, an unknown escape or a bad hex pair gives false,
// and *out then holds only the part decoded so far.
bool Unescape(const std::string &text, std::string *out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\':
            *out += '\\';
            break;
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        case 'x': {
            if (i + 2 >= text.size() || !isxdigit((unsigned char)text[i + 1]) ||
                !isxdigit((unsigned char)text[i + 2]))
                return false;
            char hex[3] = {text[i + 1], text[i + 2], 0};
            long v = strtol(hex, nullptr, 16);
            *out += (char)v;
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool PrepareStore(std::string *path)
{
    *path = CRegistryHelper::StorePath();
    size_t slash = path->rfind('/');
    if (slash == std::string::npos || !MakeFolderPath(path->substr(0, slash), 0700))
        return false;
    // The store may hold log-on values: only the owner reads it. Later writes
    // keep the mode of the file they replace.
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // No descriptor is the usual case, as O_EXCL fails once the store exists. Other failures pass
    // too, so true promises only the folder.
    if (fd >= 0)
        close(fd);
    return true;
}

// Unknown is an entry that is present but cannot be decoded: ValueExists counts it, while the
// getters fall back to the default.
enum class Kind { Missing, String, Dword, Unknown };

// text and number may be null when the caller wants only the kind. A string is then not unescaped,
// so a malformed one still counts as String.
Kind ReadValue(HKEY root, const char *path, const char *name, std::string *text, uint32_t *number)
{
    std::string section, raw;
    if (!SectionOf(root, path, &section))
        return Kind::Missing;
    if (!ProfileRead(CRegistryHelper::StorePath(), section, ValueKey(name), &raw))
        return Kind::Missing;
    if (raw.compare(0, 3, "sz:") == 0) {
        if (text && !Unescape(raw.substr(3), text))
            return Kind::Unknown;
        return Kind::String;
    }
    // Six prefix characters and eight hex digits make 14: "dword:0000001f" reads as 31.
    if (raw.compare(0, 6, "dword:") == 0 && raw.size() == 14) {
        char *end = nullptr;
        unsigned long v = strtoul(raw.c_str() + 6, &end, 16);
        if (!end || *end)
            return Kind::Unknown;
        if (number)
            *number = (uint32_t)v;
        return Kind::Dword;
    }
    return Kind::Unknown;
}

// size must be at least 1, or size - 1 wraps round. Cutting "né" (bytes 6E C3 A9) for size 3
// starts at n = 2, finds the continuation byte A9 there, steps back to 1 and copies just "n".
void CopyCut(const char *text, char *buffer, uint32_t size)
{
    size_t n = text ? strlen(text) : 0;
    if (n > size - 1) {
        n = size - 1;
        // Do not leave half a UTF-8 character at the end.
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            n--;
    }
    if (n)
        memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

std::string CRegistryHelper::StorePath()
{
    std::string base;
    const char *xdg = getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME or HOME is ignored, as the store would otherwise move with the
    // working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = getenv("HOME");
        std::string h = home && home[0] == '/' ? home : "";
        if (h.empty()) {
            struct passwd pw, *found = nullptr;
            std::vector<char> buf(16384);
            if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
                h = found->pw_dir;
        }
        base = h + "/.config";
    }
    std::string program = GetProgramName();
    if (program.empty() || program == "." || program == "..")
        program = "deskhub";
    return base + "/" + program + "/registry.ini";
}

int CRegistryHelper::CreateKey(HKEY root, const char *path, HKEY *opened)
{
    std::string section, store;
    if (!SectionOf(root, path, &section) || !PrepareStore(&store))
        return 0;
    if (!ProfileEnsureSection(store, section))
        return 0;
    // The caller owns this handle and gives it back through CloseKey; on failure *opened is not
    // written.
    if (opened)
        *opened = new RegistryKey{section, false};
    return 1;
}

void CRegistryHelper::CloseKey(HKEY key)
{
    if (key && !key->predefined)
        delete key;
}

int CRegistryHelper::SetValue(HKEY root, const char *path, const char *name, const void *data, uint32_t length,
                              uint32_t type)
{
    // The value is encoded before the store is touched, so an unsupported type or a DWORD of the
    // wrong length leaves no file behind.
    std::string value;
    if (type == REG_SZ) {
        const char *p = (const char *)data;
        size_t n = 0;
        // The text ends at the first NUL or at length, whichever comes first, so length may
        // include the terminator or not. Null data stores an empty string.
        while (p && n < length && p[n])
            n++;
        value = "\"sz:" + Escape(std::string(p ? p : "", n)) + "\"";
    } else if (type == REG_DWORD && data && length == 4) {
        uint32_t v;
        memcpy(&v, data, 4);
        char buf[32];
        snprintf(buf, sizeof buf, "dword:%08x", v);
        value = buf;
    } else {
        return 0;
    }
    std::string section, store;
    if (!SectionOf(root, path, &section) || !PrepareStore(&store))
        return 0;
    return ProfileWriteString(store, section, ValueKey(name), value) ? 1 : 0;
}

int CRegistryHelper::SetDwordValue(HKEY root, const char *path, const char *name, uint32_t value)
{
    return SetValue(root, path, name, &value, 4, REG_DWORD);
}

int CRegistryHelper::GetStringValue(HKEY root, const char *path, const char *name, const char *def,
                                    char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::string text;
    // A stored string that does not fit with its terminator is not cut: the default is returned
    // instead, with 0. An embedded NUL is refused too, as C callers would see a shortened text.
    if (ReadValue(root, path, name, &text, nullptr) == Kind::String && text.size() < size &&
        text.find('\0') == std::string::npos) {
        memcpy(buffer, text.c_str(), text.size() + 1);
        return 1;
    }
    CopyCut(def, buffer, size);
    return 0;
}

uint32_t CRegistryHelper::GetDwordValue(HKEY root, const char *path, const char *name, uint32_t def)
{
    uint32_t v = 0;
    return ReadValue(root, path, name, nullptr, &v) == Kind::Dword ? v : def;
}

int CRegistryHelper::ValueExists(HKEY root, const char *path, const char *name)
{
    return ReadValue(root, path, name, nullptr, nullptr) != Kind::Missing ? 1 : 0;
}
