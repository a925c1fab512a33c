// The LAN search behind Qm_Sdk_SearchIpc.
#pragma once

namespace camkit {

// One search on the caller's thread (the search thread's work): time-out
// outside 1..10 s becomes 2, a failure limit outside 1..10 becomes 3. 0 when
// any ProbeMatches came.
int SearchCameras(int timeoutSeconds, int maxFailedReceives);

// "AA:BB:CC:DD:EE:FF" of ip by ARP into out; out stays as it was on failure.
void GetMacByArp(char *out, int outSize, const char *ip);

// Qm_Sdk_Destroy: waits for a running search and clears its callback.
void LanSearchJoin();

} // namespace camkit
