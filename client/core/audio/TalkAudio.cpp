#include "TalkAudio.h"

#include <stdint.h>

#include <vector>

#include "CQmSipClientManager.h"
#include "MuLaw.h"

using voiplink::CQmSipClientManager;

int TalkAudioToSip(void *user, const short *samples, int bytes)
{
    (void)user;
    int n = bytes / 2;
    // An empty block carries no audio and must not move the call's timestamp.
    if (!samples || n <= 0)
        return 0;
    std::vector<uint8_t> encoded((size_t)n);
    EncodeMuLaw(reinterpret_cast<const int16_t *>(samples), encoded.data(), n);
    if (CQmSipClientManager *manager = CQmSipClientManager::pInstance)
        manager->SendAudioData(reinterpret_cast<const char *>(encoded.data()), n);
    return 0;
}
