// Passwords the client must send again (a server's account, the remembered
// login) are kept sealed: AES-256-GCM under a per-user key of 32 bytes in
// "$XDG_CONFIG_HOME/deskview/secret.key" (folder 0700, file 0600), stored as
// "enc1:" and base64 of nonce, sealed text and tag, with the column's name as
// associated data so a value copied into another column does not open there.
//
// The key is made at the first seal (O_EXCL, from the system's random source)
// and never replaced: a key file with wider permissions, another owner or the
// wrong size is refused, since a new key would lose every stored password.
// Nothing here logs a password or the key.
#ifndef CPASSWORDSEAL_H
#define CPASSWORDSEAL_H

#include <string>

namespace clientcore {

#define PASSWORD_SEAL_PREFIX "enc1:"

class CPasswordSeal {
public:
    // keyPath empty: the user's key file, looked up at every call (so a change
    // of $XDG_CONFIG_HOME is seen).
    explicit CPasswordSeal(const std::string &keyPath = std::string());

    // "$XDG_CONFIG_HOME/deskview/secret.key" ($HOME/.config when unset).
    static std::string DefaultKeyPath();
    // True when the stored text has the sealed form's prefix.
    static bool IsSealed(const char *stored);

    // Seals clear text for column; makes the key file when there is none.
    // False (sealed left empty) when no key can be had.
    bool Seal(const char *column, const std::string &clear, std::string *sealed) const;
    // Opens a stored value of column. A value without the prefix is clear text
    // and comes back unchanged. False (clear left empty) when a sealed value
    // cannot be opened: no key file, a refused one, another key, damaged text.
    // Never makes a key.
    bool Open(const char *column, const char *stored, std::string *clear) const;

private:
    std::string KeyPath() const;

    std::string m_KeyPath;
};

} // namespace clientcore

#endif
