// A process-wide count of packets stored into any relay store, and a wait on
// it: the RTSP server's frame sources sleep on it between passes instead of
// polling the stores on a fast tick. Stores (the live sessions' reader
// threads) only count and wake; they never wait.
#ifndef STREAMRELAY_STORE_SIGNAL_H
#define STREAMRELAY_STORE_SIGNAL_H

#include <stdint.h>

namespace streamrelay {

class StoreSignal {
public:
    // Called after a packet was stored (or anything a waiter should look at).
    static void Notify();
    static uint64_t Count();
    // Returns once the count differs from seen or after timeoutMicros.
    static void Wait(uint64_t seen, int64_t timeoutMicros);
};

} // namespace streamrelay

#endif
