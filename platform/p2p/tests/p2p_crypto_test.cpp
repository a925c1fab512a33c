// The UID cipher of the UID service and the channel login proof.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "P2PCrypto.h"
#include "P2PUidLookup.h"

namespace {

using namespace p2pwire;

// 64 hex digits, which P2PParseUidKey turns into the 32 key bytes the cipher functions take.
const char kKeyHex[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const char kUid[] = "ABCDEFGHJKLMNPRSTUV1";
const char kMac[] = "00:11:22:33:44:55";

// Enciphers one UID, reads it back, then changes one input at a time so that each failure has a
// single cause.
TEST(P2PUidCipher, DecodesWhatTheServiceEnciphers)
{
    uint8_t key[32], other[32];
    ASSERT_EQ(P2PParseUidKey(kKeyHex, key), 0);
    memcpy(other, key, 32);
    // Flips one bit of the last byte, so the test also shows that the end of the key counts.
    other[31] ^= 1;
    const std::string cipher = EncodeUid(kUid, kMac, key);
    // Two hex digits a byte: 12 + 20 + 16 = 48 bytes give 96 characters, with the UID's length as
    // the middle term.
    ASSERT_EQ(cipher.size(), size_t(2 * (12 + 20 + 16)));
    EXPECT_EQ(cipher.find(kUid), std::string::npos);
    EXPECT_NE(EncodeUid(kUid, kMac, key), cipher) << "a fresh nonce each time";

    char uid[32];
    ASSERT_EQ(decode_uid(cipher.c_str(), kMac, key, uid, sizeof uid), 0);
    EXPECT_STREQ(uid, kUid);

    std::string flipped = cipher;
    // Digit 30 belongs to byte 15, past the first 12 bytes. The replacement is still a hex digit,
    // so the text stays well-formed and only its content is wrong.
    flipped[30] = flipped[30] == '0' ? '1' : '0';
    struct Case {
        const char *name;
        std::string text;
        const char *mac;
        const uint8_t *key;
        int size;
    } cases[] = {
        {"another key", cipher, kMac, other, 32},
        {"another MAC", cipher, "00:11:22:33:44:56", key, 32},
        {"a changed byte", flipped, kMac, key, 32},
        {"cut short", cipher.substr(0, cipher.size() - 2), kMac, key, 32},
        {"not hex", std::string(cipher.size(), 'z'), kMac, key, 32},
        {"empty", "", kMac, key, 32},
        {"buffer too small", cipher, kMac, key, 20},
    };
    for (const auto &c : cases) {
        strcpy(uid, "junk");
        EXPECT_EQ(decode_uid(c.text.c_str(), c.mac, c.key, uid, c.size), -1) << c.name;
        // A failed decode empties the buffer if it could have held a UID and its terminator (21
        // bytes). A buffer of 20 is left as it was, hence the junk put in before each case.
        EXPECT_STREQ(uid, c.size > 20 ? "" : "junk") << c.name;
    }
    // Only a UID of 20 letters and digits comes out.
    const std::string odd = EncodeUid("ABCDEFGHJKLMNPRSTU.1", kMac, key);
    // The text has the right length, key and MAC, so only the check of the characters can reject
    // it: the dot is neither a letter nor a digit.
    EXPECT_EQ(decode_uid(odd.c_str(), kMac, key, uid, sizeof uid), -1);
}

TEST(P2PUidCipher, KeyText)
{
    uint8_t key[32];
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {kKeyHex, 0},
        {std::string(kKeyHex).substr(0, 62), -1},
        {std::string(kKeyHex) + "00", -1},
        {std::string(63, 'a') + "g", -1},
        {"", -1},
    };
    // The lengths tried are 62, 66, 64 with one bad digit, and 0: only exactly 64 hex digits pass.
    for (const auto &c : cases)
        EXPECT_EQ(P2PParseUidKey(c.text.c_str(), key), c.result) << c.text;
    EXPECT_EQ(P2PParseUidKey(nullptr, key), -1);
}

TEST(P2PChannelProof, AnswersOneChallengeOfOneSessionOnly)
{
    uint8_t n1[16], n2[16], ch[16], cn[16];
    // The four values cover 0-15, 16-31, 32-47 and 48-63 and share no byte.
    for (int i = 0; i < 16; i++) {
        n1[i] = uint8_t(i);
        n2[i] = uint8_t(16 + i);
        ch[i] = uint8_t(32 + i);
        cn[i] = uint8_t(48 + i);
    }
    const ProofInput base{kUid, n1, n2, ch, cn, 0, "admin"};
    uint8_t reference[kProofSize];
    ChannelProof(base, "secret", reference);

    // 0xEE is 238, outside the 0-63 used above, so it differs from each of the four values it
    // replaces.
    uint8_t other[16];
    memset(other, 0xEE, sizeof other);
    struct Case {
        const char *name;
        ProofInput in;
        const char *password;
    } cases[] = {
        {"another password", base, "secreT"},
        {"another UID", {"ABCDEFGHJKLMNPRSTUV2", n1, n2, ch, cn, 0, "admin"}, "secret"},
        {"another client nonce", {kUid, other, n2, ch, cn, 0, "admin"}, "secret"},
        {"another device nonce", {kUid, n1, other, ch, cn, 0, "admin"}, "secret"},
        {"another challenge", {kUid, n1, n2, other, cn, 0, "admin"}, "secret"},
        {"another channel nonce", {kUid, n1, n2, ch, other, 0, "admin"}, "secret"},
        {"another channel", {kUid, n1, n2, ch, cn, 1, "admin"}, "secret"},
        {"another user", {kUid, n1, n2, ch, cn, 0, "admin2"}, "secret"},
    };
    for (const auto &c : cases) {
        uint8_t proof[kProofSize];
        ChannelProof(c.in, c.password, proof);
        EXPECT_FALSE(ProofsEqual(proof, reference)) << c.name;
    }
    // The same input must give the same proof again. Without this check, a function returning
    // random bytes would pass all the cases above.
    uint8_t again[kProofSize];
    ChannelProof(base, "secret", again);
    EXPECT_TRUE(ProofsEqual(again, reference));
}

} // namespace
