// Choice of a player slot. Each kind of playback has its own range of slots
// (single 0-999, synchronised 0-399); a new player takes the lowest slot no
// player of its kind holds, and no client may hold more than its share.
#ifndef PLAYER_SLOTS_H
#define PLAYER_SLOTS_H

#include <vector>

#define PLAYBACK_SINGLE_SLOTS 1000
#define PLAYBACK_SYNC_SLOTS 400
#define PLAYBACK_SINGLE_PER_CLIENT 16
#define PLAYBACK_SYNC_PER_CLIENT 4

struct SlotUse {
    int nSlot;
    int nClientID;
};

enum {
    SLOT_NONE_FREE = -1,       // every slot of the range is held
    SLOT_CLIENT_LIMIT = -2,    // the client holds its share already
};

// The slot for a new player of the client, or one of the values above.
int PickPlayerSlot(const std::vector<SlotUse> &inUse, int nClientID, int nSlots, int nPerClient);

#endif
