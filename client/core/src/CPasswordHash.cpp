/*
 * Turns a password into one line of text, a prefix followed by the round count, salt and
 * PBKDF2-HMAC-SHA256 hash, and checks a typed password against such a line. Hash draws a new salt
 * each time, while Check derives again with the rounds and salt found in the stored text, so
 * changing the default count leaves older rows usable. Stored text without the prefix is compared
 * as clear text and gets an answer of its own.
 */
#include "CPasswordHash.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "Base64Text.h"
#include "ClientSettings.h"
#include "ProgramSettings.h"

namespace clientcore {

namespace {

const size_t kSaltSize = 16;
const size_t kHashSize = 32;
// sizeof counts the closing zero of the literal, which must not take part in the prefix
// comparison.
const size_t kPrefixLength = sizeof(PASSWORD_HASH_PREFIX) - 1;
// Bounds of a stored round count: a damaged row must not make a login spin.
const long kMinRounds = 1;
const long kMaxRounds = 10000000;

bool Derive(const std::string &password, const std::vector<unsigned char> &salt, int rounds,
            std::vector<unsigned char> *out)
{
    out->assign(kHashSize, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), (int)password.size(), salt.data(), (int)salt.size(), rounds,
                             EVP_sha256(), (int)kHashSize, out->data()) == 1;
}

// "<rounds>$<salt>$<hash>" after the prefix.
bool Parse(const char *text, int *rounds, std::vector<unsigned char> *salt, std::vector<unsigned char> *hash)
{
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    // strtol returns the largest long when the digits overflow, so such a count fails the upper
    // bound too. An empty count is caught by end == text.
    if (end == text || *end != '$' || n < kMinRounds || n > kMaxRounds)
        return false;
    const char *saltText = end + 1;
    const char *dollar = strchr(saltText, '$');
    if (!dollar)
        return false;
    // Base64 has no '$' in its alphabet, so the next '$' can only be the separator before the
    // hash.
    std::string saltPart(saltText, (size_t)(dollar - saltText));
    if (!Unbase64(saltPart.c_str(), salt) || salt->empty() || !Unbase64(dollar + 1, hash) ||
        hash->size() != kHashSize)
        return false;
    *rounds = (int)n;
    return true;
}

} // namespace

bool CPasswordHash::IsHash(const char *stored)
{
    return stored && strncmp(stored, PASSWORD_HASH_PREFIX, kPrefixLength) == 0;
}

int CPasswordHash::DefaultRounds()
{
    std::string text;
    if (!LookupProgramSetting(CLIENT_SETTINGS_KEY, "DESKVIEW_PASSWORD_HASH_ROUNDS", &text))
        return PASSWORD_HASH_ROUNDS;
    long n = strtol(text.c_str(), nullptr, 10);
    // Text that is not a number reads as 0 and is raised to 1000; "500" also becomes 1000, and
    // "20000000" is cut to 10000000.
    return n < 1000 ? 1000 : (n > kMaxRounds ? (int)kMaxRounds : (int)n);
}

std::string CPasswordHash::Hash(const std::string &password, int rounds)
{
    if (rounds <= 0)
        rounds = DefaultRounds();
    std::vector<unsigned char> salt(kSaltSize);
    std::vector<unsigned char> hash;
    // A failure here gives an empty string, so callers must test for it before they store the
    // result.
    if (rounds < kMinRounds || rounds > kMaxRounds || RAND_bytes(salt.data(), (int)salt.size()) != 1 ||
        !Derive(password, salt, rounds, &hash))
        return std::string();
    return PASSWORD_HASH_PREFIX + std::to_string(rounds) + "$" + Base64(salt) + "$" + Base64(hash);
}

PasswordCheck CPasswordHash::Check(const char *stored, const std::string &password)
{
    if (!stored || password.empty())
        return PasswordCheck::Wrong;
    if (!IsHash(stored)) {
        size_t n = strlen(stored);
        // The lengths are compared first because CRYPTO_memcmp reads n bytes from both sides.
        bool same = n == password.size() && CRYPTO_memcmp(stored, password.data(), n) == 0;
        return same ? PasswordCheck::RightClear : PasswordCheck::Wrong;
    }
    int rounds = 0;
    std::vector<unsigned char> salt, hash, typed;
    if (!Parse(stored + kPrefixLength, &rounds, &salt, &hash) || !Derive(password, salt, rounds, &typed))
        return PasswordCheck::Wrong;
    bool same = CRYPTO_memcmp(typed.data(), hash.data(), kHashSize) == 0;
    OPENSSL_cleanse(typed.data(), typed.size());
    return same ? PasswordCheck::Right : PasswordCheck::Wrong;
}

} // namespace clientcore
