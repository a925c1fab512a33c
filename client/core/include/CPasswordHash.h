// Client users' passwords (MCmsPassword) are kept as salted hashes:
// PBKDF2-HMAC-SHA256 over the password's UTF-8 text with a random 16-byte salt,
// stored with its round count as "pbkdf2-sha256$<rounds>$<salt>$<hash>" (base64),
// so the count can grow without making old rows unreadable.
//
// A row that still holds clear text (from before the hashes, or written by
// hand) is accepted once, compared in constant time, and the caller rewrites it
// with a hash. A row of the hash form that does not parse never verifies.
#ifndef CLIENTCORE_CPASSWORDHASH_H
#define CLIENTCORE_CPASSWORDHASH_H

#include <string>

namespace clientcore {

#define PASSWORD_HASH_PREFIX "pbkdf2-sha256$"
// The rounds of a new hash by default (OWASP's figure for PBKDF2-HMAC-SHA256);
// the setting DESKVIEW_PASSWORD_HASH_ROUNDS may give more (or, for tests, as
// few as 1000).
#define PASSWORD_HASH_ROUNDS 600000
// A stored value that no password verifies: an account made without one.
#define PASSWORD_UNUSABLE PASSWORD_HASH_PREFIX "!"

enum class PasswordCheck {
    Wrong,        // no password given, or it does not match
    Right,        // matches the stored hash
    RightClear,   // matches a clear-text row: store a hash in its place
};

class CPasswordHash {
public:
    // The stored form of password; empty when the system gives no random salt.
    // rounds 0: the setting's.
    static std::string Hash(const std::string &password, int rounds = 0);
    // DESKVIEW_PASSWORD_HASH_ROUNDS, 1000 to 10,000,000; PASSWORD_HASH_ROUNDS when unset.
    static int DefaultRounds();
    static PasswordCheck Check(const char *stored, const std::string &password);
    static bool IsHash(const char *stored);
};

} // namespace clientcore

#endif
