/*
 * Calls a function at a fixed period on its own thread. Start stores the period and callback
 * before creating the thread that runs Run, and Stop clears the run flag and joins it. Deadlines
 * are absolute, so the time a tick takes does not add up as drift.
 */
#include "PacingTimer.h"

#include <errno.h>
#include <time.h>

namespace {

int64_t NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

PacingTimer::PacingTimer()
    : m_pThread(nullptr), m_bRun(false), m_nPeriodNs(0), m_Tick(nullptr), m_pUser(nullptr), m_nTicks(0),
      m_nSkipped(0)
{
}

PacingTimer::~PacingTimer() { Stop(); }

int PacingTimer::Start(int periodMicroseconds, TickFunction tick, void *pUser)
{
    if (m_pThread != nullptr || periodMicroseconds <= 0 || tick == nullptr)
        return -1;
    m_nPeriodNs = int64_t(periodMicroseconds) * 1000;
    m_Tick = tick;
    m_pUser = pUser;
    m_nTicks = 0;
    m_nSkipped = 0;
    m_bRun = true;
    m_pThread = cv_thread_create(0, ThreadProc, this);
    if (m_pThread == nullptr) {
        m_bRun = false;
        return -1;
    }
    return 0;
}

void PacingTimer::Stop()
{
    if (m_pThread == nullptr)
        return;
    // The flag must be cleared before the join. Run sees it after its current sleep or tick, so
    // Stop can block for about a period.
    m_bRun = false;
    cv_thread_join(m_pThread);
    cv_free(m_pThread);
    m_pThread = nullptr;
}

void *PacingTimer::ThreadProc(void *pContext)
{
    static_cast<PacingTimer *>(pContext)->Run();
    return nullptr;
}

void PacingTimer::Run()
{
    int64_t deadline = NowNs() + m_nPeriodNs;
    while (m_bRun) {
        struct timespec ts;
        ts.tv_sec = time_t(deadline / 1000000000);
        ts.tv_nsec = long(deadline % 1000000000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        if (!m_bRun)
            break;
        m_Tick(m_pUser);
        m_nTicks++;
        deadline += m_nPeriodNs;
        int64_t now = NowNs();
        // With a 10 ms period, a deadline now at 20 and the time at 45, missed is 25 / 10 + 1 = 3
        // and the next deadline is 50.
        if (now >= deadline) {
            // Late by a period or more: skip to the next deadline ahead.
            int64_t missed = (now - deadline) / m_nPeriodNs + 1;
            deadline += missed * m_nPeriodNs;
            m_nSkipped += missed;
        }
    }
}
