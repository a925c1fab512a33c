/*
 * Counts the client's entries and marks held slots in one pass, then scans upward for a free slot.
 */
#include "PlayerSlots.h"

#include <stddef.h>

int PickPlayerSlot(const std::vector<SlotUse> &inUse, int nClientID, int nSlots, int nPerClient)
{
    int mine = 0;
    std::vector<bool> held(nSlots > 0 ? size_t(nSlots) : 0, false);
    for (const SlotUse &u : inUse) {
        if (u.nClientID == nClientID)
            mine++;
        if (u.nSlot >= 0 && u.nSlot < nSlots)
            held[size_t(u.nSlot)] = true;
    }
    // Checked before the scan, so the client's limit is reported even when the range is full.
    if (mine >= nPerClient)
        return SLOT_CLIENT_LIMIT;
    for (int slot = 0; slot < nSlots; slot++)
        if (!held[size_t(slot)])
            return slot;
    return SLOT_NONE_FREE;
}
