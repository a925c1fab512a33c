#include "StoreSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace streamrelay {

namespace {

std::mutex g_mutex;                     // orders a waiter's check against a notify
std::condition_variable g_changed;
std::atomic<uint64_t> g_count{0};
std::atomic<int> g_waiters{0};

} // namespace

void StoreSignal::Notify()
{
    g_count.fetch_add(1);
    if (g_waiters.load() > 0) {
        // Taking the mutex once makes sure a waiter that has checked the
        // count is already waiting when we notify.
        { std::lock_guard<std::mutex> lock(g_mutex); }
        g_changed.notify_all();
    }
}

uint64_t StoreSignal::Count()
{
    return g_count.load();
}

void StoreSignal::Wait(uint64_t seen, int64_t timeoutMicros)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    g_waiters.fetch_add(1);
    g_changed.wait_for(lock, std::chrono::microseconds(timeoutMicros), [&] { return g_count.load() != seen; });
    g_waiters.fetch_sub(1);
}

} // namespace streamrelay
