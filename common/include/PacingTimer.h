// A periodic timer on the monotonic clock: one thread sleeps to absolute
// deadlines (clock_nanosleep with TIMER_ABSTIME) and calls the tick function
// once per period. When a tick comes late by one period or more, the missed
// deadlines are skipped, not run in a burst: the next tick is the next
// deadline still ahead.
// The server's playback pacing (2 ms), the camera library's file player (2 ms) and
// camera manager (50 ms).
#ifndef COMMON_PACING_TIMER_H
#define COMMON_PACING_TIMER_H

#include <stdint.h>

#include <atomic>

#include "cv_common.h"

class PacingTimer {
public:
    typedef void (*TickFunction)(void *pUser);

    PacingTimer();
    ~PacingTimer();
    PacingTimer(const PacingTimer &) = delete;
    PacingTimer &operator=(const PacingTimer &) = delete;

    // Starts the thread; -1 when running already or the period is not above 0.
    int Start(int periodMicroseconds, TickFunction tick, void *pUser);
    // Stops and joins the thread; the tick function is not called after it
    // returns. Called by the owner only, never from the tick.
    void Stop();
    bool IsRunning() const { return m_pThread != nullptr; }

    int64_t TickCount() const { return m_nTicks.load(); }
    int64_t SkippedCount() const { return m_nSkipped.load(); }

private:
    static void *ThreadProc(void *pContext);
    void Run();

    cv_thread_t *m_pThread;
    std::atomic<bool> m_bRun;
    int64_t m_nPeriodNs;
    TickFunction m_Tick;
    void *m_pUser;
    std::atomic<int64_t> m_nTicks;
    std::atomic<int64_t> m_nSkipped;
};

#endif
