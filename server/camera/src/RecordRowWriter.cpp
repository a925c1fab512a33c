/*
 * Carries out queued writes one after another on a background thread and repeats the head until it
 * reports done. Queue starts the thread on demand, Run holds m_Lock except while a write executes
 * or it waits, and Stop sets a deadline, takes the thread object and joins it. TryRowWrite stands
 * apart from the queue and sorts a single attempt into its three results.
 */
#include "RecordRowWriter.h"

#include "DebugLog.h"

namespace camera {

RowWriteResult TryRowWrite(const std::function<bool()> &write, const std::function<bool()> &answers)
{
    if (write())
        return RowWriteResult::Done;
    if (!answers())
        return RowWriteResult::Away;
    if (write())
        return RowWriteResult::Done;
    return answers() ? RowWriteResult::Refused : RowWriteResult::Away;
}

RecordRowWriter::RecordRowWriter(int retryMs) : m_nRetryMs(retryMs) {}

RecordRowWriter::~RecordRowWriter()
{
    Stop(0);
}

void RecordRowWriter::Queue(Write write)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Queue.push_back(std::move(write));
    if (!m_bRunning) {
        // Run clears m_bRunning as its last step under the lock, so this join cannot deadlock
        // although m_Lock is held.
        if (m_Thread.joinable())
            m_Thread.join();   // ended by an earlier Stop
        m_bRunning = true;
        m_bStopping = false;
        m_Thread = std::thread(&RecordRowWriter::Run, this);
    }
    m_Wake.notify_one();
}

bool RecordRowWriter::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // A write leaves the queue only after it has returned true, so an empty queue means finished,
    // not merely picked up.
    return m_Idle.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_Queue.empty(); });
}

size_t RecordRowWriter::Pending()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Queue.size();
}

void RecordRowWriter::Stop(int ms)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStopping = true;
        m_StopBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        m_Wake.notify_one();
        // Taken out under the lock but joined without it, because Run needs m_Lock to finish.
        thread.swap(m_Thread);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bRunning)
        return;   // queued to again meanwhile: a new thread runs
    if (!m_Queue.empty()) {
        WriteDebugLog("record rows: %d writes not done at the stop; the next start indexes their files",
                      (int)m_Queue.size());
        m_Queue.clear();
    }
    m_Idle.notify_all();
}

void RecordRowWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    int retries = 0;
    for (;;) {
        m_Wake.wait(lock, [&] { return !m_Queue.empty() || m_bStopping; });
        if (m_Queue.empty() || (m_bStopping && std::chrono::steady_clock::now() >= m_StopBy))
            break;   // stopping: nothing left, or no time left
        // The reference stays valid without the lock: push_back on a deque does not move its
        // elements, and Stop clears the queue only after the join.
        Write &head = m_Queue.front();
        lock.unlock();
        bool done = head();
        lock.lock();
        if (done) {
            m_Queue.pop_front();
            retries = 0;
            if (m_Queue.empty())
                m_Idle.notify_all();
            continue;
        }
        if (++retries == 1)
            WriteDebugLog("record rows: the database does not take them; %d waiting, tried again every %d ms",
                          (int)m_Queue.size(), m_nRetryMs);
        auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nRetryMs);
        // With a 2000 ms period and 500 ms left until the deadline, the pause is 500 ms.
        if (m_bStopping && m_StopBy < wake)
            wake = m_StopBy;
        // The predicate ignores wake-ups from Queue, so a new write does not shorten the pause.
        m_Wake.wait_until(lock, wake, [&] { return m_bStopping && std::chrono::steady_clock::now() >= m_StopBy; });
        if (m_bStopping && std::chrono::steady_clock::now() >= m_StopBy)
            break;
    }
    m_bRunning = false;
}

}  // namespace camera
