// The camera module's database writes that must not stall a camera: the index
// and mail rows of finished recordings and snapshots and the alarm log rows.
// The relay's callbacks and the status report queue them from the camera
// timer thread; one thread of this writer carries them out in queue order.
//
// A write that finds the database away returns false: it stays at the head of
// the queue and is tried again every retry period, so no row is lost to an
// outage, however long. Writes must be safe to run again: their statements add
// only what is not there yet, so a statement whose answer never came (a
// stalled database) does not give a second row when it is sent again.
#ifndef SERVERCAMERA_RECORD_ROW_WRITER_H
#define SERVERCAMERA_RECORD_ROW_WRITER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace camera {

enum class RowWriteResult { Done, Away, Refused };

// One try of a queued write (or of a read it needs): write, and after a failure
// answers, whether the database answers now. A failure with the database away
// is Away: tried again later. A database that answers the probe may have come
// back between the write and the probe (a stall that ended): the write runs
// once more at once, and only when that fails too, with the database still
// answering, is it Refused for good. Writes add only what is not there yet, so
// the second run never doubles a row.
RowWriteResult TryRowWrite(const std::function<bool()> &write, const std::function<bool()> &answers);

class RecordRowWriter {
public:
    // true when done; false to be tried again after the retry period.
    using Write = std::function<bool()>;

    explicit RecordRowWriter(int retryMs = 2000);
    ~RecordRowWriter();
    RecordRowWriter(const RecordRowWriter &) = delete;
    RecordRowWriter &operator=(const RecordRowWriter &) = delete;

    // Any thread. Starts the writer's thread when it does not run.
    void Queue(Write write);
    // Waits until every queued write is done; false when ms passed first.
    bool WaitIdle(int ms);
    // Ends the thread once the queue is done, giving it at most ms more; what
    // is left then is dropped (a restart's recovery indexes those files).
    void Stop(int ms);
    size_t Pending();

private:
    void Run();

    const int m_nRetryMs;
    std::mutex m_Lock;                  // guards everything below
    std::condition_variable m_Wake;     // a write queued, or the stop
    std::condition_variable m_Idle;     // the queue ran empty
    std::deque<Write> m_Queue;          // the head is the write in progress
    bool m_bRunning = false;
    bool m_bStopping = false;
    std::chrono::steady_clock::time_point m_StopBy;
    std::thread m_Thread;
};

}  // namespace camera

#endif
