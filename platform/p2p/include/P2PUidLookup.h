// The UID of a P2P camera, learnt from its MAC address through the UID web
// service, and the settings of the P2P layer.
//
// Settings: an environment variable, else the value of that name in the
// program's registry store (HKLM P2P_REGISTRY_KEY), else the default:
//   ORV_P2P_UID_HOST   host of the UID web service (no default: lookups fail)
//   ORV_P2P_UID_PORT   its TCP port (80)
//   ORV_P2P_UID_KEY    the key the service enciphers UIDs under: 64 hex digits
//                      (AES-256); no default
//   ORV_P2P_SERVER     "host:port" of the P2P server that tells where a device
//                      is (no default: connects fail)
// They are read at every lookup or connect, so a changed value counts at once.
#ifndef P2P_UID_LOOKUP_H
#define P2P_UID_LOOKUP_H

#include <stdint.h>

#include <string>

#define P2P_REGISTRY_KEY "Software\\Quillmark ORV Pro\\P2P"

enum {
    P2P_UID_CONNECT_LIMIT_MS = 5000,   // connecting to the service
    P2P_UID_ANSWER_LIMIT_MS = 5000,    // waiting for the first and for each further piece
    P2P_UID_ANSWER_MAX = 4096,         // bytes of the answer kept
    P2P_UID_KEY_BYTES = 32,
};

// The setting's value ("" when it has none).
std::string P2PSetting(const char *name);

// Asks the UID service for the UID of mac and deciphers it into uid (size
// bytes, at least 21). The request is
//   "GET /p2p/getuid.asp?MACID=<mac> HTTP/1.1\r\nHost: <host>:<port>\r\n\r\n"
// and the answer must hold "UID=" and later the seven characters ` OK\r\n`
// (space, O, K, backslash, r, backslash, n) with the enciphered UID between.
// A MAC is hex digits with ':' or '-' between them (at most 31 characters);
// anything else is refused before a connection is made. 0, or -1 (the reason
// goes to the debug output). Lookups run one at a time in the process.
int get_p2p_uid(char *uid, int size, const char *mac);

// Deciphers the UID text from the service: hex of a 12-byte nonce, the
// enciphered UID and a 16-byte tag, AES-256-GCM under key with the MAC text as
// associated data (an answer for another MAC does not decipher). The result
// must be 20 letters or digits. 0 with uid filled, else -1 and uid empty.
int decode_uid(const char *cipherText, const char *mac, const uint8_t key[P2P_UID_KEY_BYTES], char *uid, int size);

// Reads a 64-hex-digit key. 0, or -1.
int P2PParseUidKey(const char *hex, uint8_t key[P2P_UID_KEY_BYTES]);

#endif
