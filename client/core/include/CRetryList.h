// The back-off of a channel whose stream does not open: a count per channel
// of the connection checks passed since its first failure. A failing channel
// is tried on the checks whose count is 0, 1, 2, 5, 10 or 20, the count grows
// by one on every check and wraps above 30, so six attempts fall in every 31
// checks.
#ifndef CRETRYLIST_H
#define CRETRYLIST_H

#include <map>
#include <mutex>

namespace clientcore {

// 1 for the counts 0, 1, 2, 5, 10 and 20 and for negative ones, else 0.
int IsRetryDue(int count);

// The retry list (CameraReConnInfo records): read and changed by the
// connection check and by the pane selection on the window thread; one lock
// guards it.
class CRetryList {
public:
    enum { MAX_RETRY_COUNT = 30 };
    // The channel's count; an id below 1 gives 0; a missing record is made with 0.
    int GetRetryNum(int channelId);
    // 1 stored (a count above 30 as 0), 0 when the channel has no record.
    int SetRetryNum(int channelId, int count);
    int AddRetryInfo(int channelId, int count);
    // 1 removed, 0 when there was none.
    int RemoveRetryInfo(int channelId);
    void ClearRetryInfo();
    int Count();

private:
    std::mutex m_Lock;               // guards m_Counts
    std::map<int, int> m_Counts;
};

} // namespace clientcore

#endif
