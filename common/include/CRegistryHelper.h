// The few values the programs keep in the Windows registry (auto-start entry,
// automatic log-on values, the server port), kept here in a typed key/value store:
// one INI file per program, $XDG_CONFIG_HOME/<program name>/registry.ini
// ($XDG_CONFIG_HOME defaults to ~/.config). A key is the section
// "<root>\<path>" with the root written HKLM, HKCU, HKCR, HKU or HKCC; letter case
// does not matter, as in the registry. Values are strings (REG_SZ) or 32-bit
// numbers (REG_DWORD); the empty value name is the key's default value.
//
// The store is read and written whole on every call, through a temporary file
// and a rename, so a crash never leaves it half written.
#ifndef CREGISTRY_HELPER_H
#define CREGISTRY_HELPER_H

#include <stdint.h>

#include <string>

struct RegistryKey;
typedef RegistryKey *HKEY;

extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_USERS;
extern HKEY const HKEY_CURRENT_CONFIG;

enum RegistryValueType : uint32_t { REG_SZ = 1, REG_DWORD = 4 };

class CRegistryHelper {
public:
    CRegistryHelper() {}
    ~CRegistryHelper() {}

    // Creates or opens root\path. With opened given, the open key is handed over
    // (it may serve as a root of later calls; release it with CloseKey). 1 done; 0
    // when root is NULL, path is NULL or empty, or the store cannot be written.
    static int CreateKey(HKEY root, const char *path, HKEY *opened = nullptr);
    static void CloseKey(HKEY key);

    // Writes a value, creating the key. A REG_SZ value is UTF-8 text of length
    // bytes (a terminating zero, counted or not, ends it); a REG_DWORD value is 4
    // bytes. 1 done, 0 on failure (other types, bad names, store not writable).
    static int SetValue(HKEY root, const char *path, const char *name, const void *data, uint32_t length,
                        uint32_t type);
    static int SetDwordValue(HKEY root, const char *path, const char *name, uint32_t value);

    // Copies the string value into buffer (size bytes, at most size - 1 of text).
    // When the key or the value is missing, the value is not a string, or it does
    // not fit, the default is copied instead, cut to the buffer at a character
    // boundary. 1 when the stored value was copied, 0 when the default was.
    static int GetStringValue(HKEY root, const char *path, const char *name, const char *def, char *buffer,
                              uint32_t size);
    // The stored number, or def when the key or value is missing or is not a DWORD.
    static uint32_t GetDwordValue(HKEY root, const char *path, const char *name, uint32_t def);
    // 1 when the value exists, else 0.
    static int ValueExists(HKEY root, const char *path, const char *name);

    // Full path of this program's store file.
    static std::string StorePath();
};

#endif
