// The back-off of a stream that does not open: a count per channel (or
// playback id) of the connection checks passed since its first failure. A
// live channel is tried on the checks whose count is 0, 1, 2, 5, 10 or 20,
// the count grows by one on every check and wraps above 30, so six attempts
// fall in every 31 checks. A playback stream is tried at 0, 1, 2, 5, 10, 20,
// 50, 110, 470 and 1190 and wraps above 1200.
#ifndef CRETRYLIST_H
#define CRETRYLIST_H

#include <map>
#include <mutex>

namespace clientcore {

// The counts a retry is due at, and the count above which it starts again.
struct RetrySchedule {
    const int *due;
    int dueCount;
    int maxCount;
    int firstId;                     // ids below it have no record (count 0)
};
extern const RetrySchedule kLiveRetries;       // 0 1 2 5 10 20, wraps above 30
extern const RetrySchedule kPlaybackRetries;   // ... 50 110 470 1190, above 1200; id 0 counts

// 1 for the counts of the schedule and for negative ones, else 0.
int IsRetryDue(int count, const RetrySchedule &schedule = kLiveRetries);

// The retry list (CameraReConnInfo records): read and changed by the
// connection check and by the pane selection on the window thread; one lock
// guards it.
class CRetryList {
public:
    enum { MAX_RETRY_COUNT = 30 };
    explicit CRetryList(const RetrySchedule &schedule = kLiveRetries) : m_Schedule(schedule) {}
    const RetrySchedule &Schedule() const { return m_Schedule; }
    // The channel's count; an id below the schedule's first gives 0; a
    // missing record is made with 0.
    int GetRetryNum(int channelId);
    // 1 stored (a count above the schedule's maximum as 0), 0 when the channel has no record.
    int SetRetryNum(int channelId, int count);
    int AddRetryInfo(int channelId, int count);
    // 1 removed, 0 when there was none.
    int RemoveRetryInfo(int channelId);
    void ClearRetryInfo();
    int Count();

private:
    const RetrySchedule &m_Schedule;
    std::mutex m_Lock;               // guards m_Counts
    std::map<int, int> m_Counts;
};

} // namespace clientcore

#endif
