// The process-wide table of P2P sessions by camera MAC: the session and AV
// channel a camera was last reached through, and the codecs and size learnt
// from its stream, so that opening the camera again reuses them. One lock of its
// own, taken only around the table's operations (a leaf).
#pragma once

#include <string>

namespace camlink {

struct P2PTableEntry {
    int sessionId = -1;
    int channelId = -1;
    int videoCodec = -1;   // the layer's codec number; -1 = not learnt yet
    int width = 0;
    int height = 0;
    int audioCodec = -1;   // the layer's number, 0 = none; -1 = not learnt yet
};

// false when the MAC has no entry.
bool P2PTableGet(const std::string &mac, P2PTableEntry *entry);
// Adds a fresh entry when the MAC has none; true when one was added.
bool P2PTableInsert(const std::string &mac);
// Stores the entry (adding it when missing).
void P2PTablePut(const std::string &mac, const P2PTableEntry &entry);
// Gives an existing entry its initial values.
void P2PTableReset(const std::string &mac);
// Closes every channel and session the table holds and forgets every entry.
void P2PTableRelease();

} // namespace camlink
