// The keyed pieces of our P2P protocol, shared by the client layer and the test
// device: nonces, the channel login proof, and the UID cipher of the UID web
// service (whose decoding, decode_uid, is public in P2PUidLookup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "P2PWire.h"

namespace p2pwire {

// Unpredictable bytes from the system's generator. 0, or -1.
int RandomBytes(uint8_t *out, size_t length);

// What both ends of a session know when a channel logs in. The proof is
// HMAC-SHA256 under the password over a label and every field below, so it
// answers this one challenge of this one session and shows nothing of the
// password itself.
struct ProofInput {
    const char *uid;
    const uint8_t *clientNonce;    // from Hello
    const uint8_t *deviceNonce;    // from Welcome
    const uint8_t *challenge;      // from Challenge
    const uint8_t *channelNonce;   // from ChannelAuth
    uint8_t channel;
    const char *user;
};
void ChannelProof(const ProofInput &input, const char *password, uint8_t proof[kProofSize]);
// Compares two proofs in constant time.
bool ProofsEqual(const uint8_t *a, const uint8_t *b);

// The UID service's side of decode_uid: the hex text for uid under key, bound
// to the MAC text. Empty on failure.
std::string EncodeUid(const char *uid, const char *mac, const uint8_t key[32]);

} // namespace p2pwire
