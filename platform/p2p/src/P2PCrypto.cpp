/*
 * Turns keys and passwords into the values the protocol sends, with OpenSSL doing the hash and
 * cipher work. EncodeUid and decode_uid are the two halves of one AES-256-GCM format, so a change
 * to the nonce size, the tag size or the order of the parts must be made in both. The MAC text is
 * authenticated with the UID but not stored in the result, so both halves must be given the same
 * spelling of it. No state is kept between calls.
 */
#include "P2PCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "P2PUidLookup.h"

namespace p2pwire {

namespace {

const char kProofLabel[] = "DKP1 channel login";
constexpr int kGcmNonce = 12;
constexpr int kGcmTag = 16;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two digits make one byte: "a7" gives 10 << 4 | 7 = 167. Empty text succeeds with no bytes, so
// callers check the size. After a bad digit, out keeps the bytes read before it.
bool FromHex(const char *text, std::vector<uint8_t> *out)
{
    size_t n = strlen(text);
    if (n % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < n; i += 2) {
        int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

std::string ToHex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

} // namespace

int RandomBytes(uint8_t *out, size_t length)
{
    return RAND_bytes(out, int(length)) == 1 ? 0 : -1;
}

void ChannelProof(const ProofInput &in, const char *password, uint8_t proof[kProofSize])
{
    // sizeof takes in the label's closing zero byte, so that byte is part of the message. Both
    // ends must add the same fields in the same order or their proofs differ.
    std::vector<uint8_t> msg(kProofLabel, kProofLabel + sizeof kProofLabel);
    auto add = [&](const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        msg.insert(msg.end(), b, b + n);
    };
    add(in.uid, strnlen(in.uid, kUidSize));
    add(in.clientNonce, kNonceSize);
    add(in.deviceNonce, kNonceSize);
    add(in.challenge, kNonceSize);
    add(in.channelNonce, kNonceSize);
    add(&in.channel, 1);
    // The name is the one field sent into the hash with its length before it. "bob" adds the byte
    // 3 and then three letters.
    size_t userLength = strnlen(in.user, kUserField - 1);
    uint8_t userLengthByte = uint8_t(userLength);
    add(&userLengthByte, 1);
    add(in.user, userLength);
    unsigned int outLength = 0;
    HMAC(EVP_sha256(), password, int(strlen(password)), msg.data(), msg.size(), proof, &outLength);
}

bool ProofsEqual(const uint8_t *a, const uint8_t *b)
{
    return CRYPTO_memcmp(a, b, kProofSize) == 0;
}

std::string EncodeUid(const char *uid, const char *mac, const uint8_t key[32])
{
    uint8_t nonce[kGcmNonce];
    if (RandomBytes(nonce, sizeof nonce) != 0)
        return "";
    size_t n = strlen(uid);
    // GCM output is as long as its input, and the tag follows it. A 20-character UID gives 12 + 20
    // + 16 = 48 bytes, or 96 hex digits.
    std::vector<uint8_t> cipher(n + kGcmTag);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    // The call with a null output feeds the MAC text in as authenticated data. The tag exists only
    // after the final step, so it is fetched last.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t *>(mac), int(strlen(mac))) == 1 &&
              EVP_EncryptUpdate(ctx, cipher.data(), &len, reinterpret_cast<const uint8_t *>(uid), int(n)) == 1 &&
              (total = len, EVP_EncryptFinal_ex(ctx, cipher.data() + total, &len) == 1) &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kGcmTag, cipher.data() + n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return "";
    return ToHex(nonce, sizeof nonce) + ToHex(cipher.data(), cipher.size());
}

} // namespace p2pwire

int P2PParseUidKey(const char *hex, uint8_t key[P2P_UID_KEY_BYTES])
{
    std::vector<uint8_t> bytes;
    if (hex == nullptr || !p2pwire::FromHex(hex, &bytes) || bytes.size() != size_t(P2P_UID_KEY_BYTES))
        return -1;
    memcpy(key, bytes.data(), bytes.size());
    return 0;
}

int decode_uid(const char *cipherText, const char *mac, const uint8_t key[P2P_UID_KEY_BYTES], char *uid, int size)
{
    using namespace p2pwire;
    if (uid == nullptr || size <= kUidSize)
        return -1;
    // From here on a failure leaves uid as an empty string.
    uid[0] = '\0';
    std::vector<uint8_t> bytes;
    if (cipherText == nullptr || mac == nullptr || key == nullptr || !FromHex(cipherText, &bytes) ||
        bytes.size() != size_t(kGcmNonce + kUidSize + kGcmTag))
        return -1;
    const uint8_t *nonce = bytes.data();
    const uint8_t *cipher = nonce + kGcmNonce;
    uint8_t *tag = bytes.data() + kGcmNonce + kUidSize;
    uint8_t plain[kUidSize + 16];
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    // The final step compares the tag and fails if the key, MAC text or cipher bytes differ, so
    // the tag must be set before it. The plain bytes reach uid only after that and the character
    // check.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t *>(mac), int(strlen(mac))) == 1 &&
              EVP_DecryptUpdate(ctx, plain, &len, cipher, kUidSize) == 1 &&
              (total = len, EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kGcmTag, tag) == 1) &&
              EVP_DecryptFinal_ex(ctx, plain + total, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || total != kUidSize)
        return -1;
    for (int i = 0; i < kUidSize; i++) {
        if (!isalnum(plain[i]))
            return -1;
    }
    memcpy(uid, plain, kUidSize);
    uid[kUidSize] = '\0';
    return 0;
}
