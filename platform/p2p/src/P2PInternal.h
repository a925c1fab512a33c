// What the layer's own tests look at beyond the public calls.
#pragma once

#include <cstdint>

// The UDP port the layer's socket is bound to; 0 when not initialised.
uint16_t P2PLocalPort();
// Sessions and channels the layer holds (any state).
int P2PSessionCount();
int P2PChannelCount();
