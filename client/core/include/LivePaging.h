// The live page's paging through its view-channel list without widgets: which
// list entries a page shows, how the page index moves for the carousel and
// the page buttons, the buttons' states and icons, and the page timers
// (1003 the carousel step, 1004 the page buttons) on a clock the caller
// gives, so tests step time instead of sleeping.
//
// Everything here runs on the UI thread.
#ifndef CLIENTCORE_LIVEPAGING_H
#define CLIENTCORE_LIVEPAGING_H

#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace clientcore {

#define LIVE_CAROUSEL_TIMER 1003
#define LIVE_PAGE_BUTTON_TIMER 1004
#define LIVE_PAGE_BUTTON_MS 200
#define LIVE_CAROUSEL_DEFAULT_S 5

// The live toolbar's page buttons, enabled and disabled icons.
enum LivePageIcons {
    ICON_NEXT_PAGE = 334,
    ICON_NEXT_PAGE_OFF = 427,
    ICON_LAST_PAGE = 335,
    ICON_LAST_PAGE_OFF = 425,
    ICON_CAROUSEL = 333,
    ICON_CAROUSEL_RUNNING = 368,
    ICON_CAROUSEL_OFF = 421,
};

// Seconds between carousel steps from MCarouselInternal (0 when missing).
int LiveCarouselSeconds(int stored);

struct LivePageButtons {
    bool next = false, last = false, carousel = false;
    int nextIcon = ICON_NEXT_PAGE_OFF, lastIcon = ICON_LAST_PAGE_OFF, carouselIcon = ICON_CAROUSEL_OFF;
    bool operator==(const LivePageButtons &o) const
    {
        return next == o.next && last == o.last && carousel == o.carousel && nextIcon == o.nextIcon &&
               lastIcon == o.lastIcon && carouselIcon == o.carouselIcon;
    }
};

// The page size, the page index and the view count of the last step.
class CLivePageCursor {
public:
    int PageIndex() const { return m_nPage; }
    int PageSize() const { return m_nSize; }
    int ViewCount() const { return m_nViews; }

    // Timer 1004 with the page active or not, views channels and N panes.
    // stopCarousel: a running carousel must stop (the views fit one grid).
    LivePageButtons Buttons(bool active, int views, int N, bool running, bool *stopCarousel);
    // The buttons after the carousel stopped (its own rule for the two page
    // buttons; the others as they were).
    LivePageButtons AfterStop(LivePageButtons shown) const;

    // The carousel's fill of the current page: the list index of each pane
    // from 0 on, then the index moves on (back to the first page after the
    // last). step: the timer's step (wraps), else the start's.
    std::vector<int> CarouselPage(int views, int N, bool step);
    // The page buttons: the list index of each pane 0..N-1 of the new page
    // (-1 past the end of the list); empty when the page does not change.
    std::vector<int> NextPage(int views, int N);
    std::vector<int> PrevPage(int views, int N);

private:
    int m_nPage = 0;
    int m_nSize = 0;
    int m_nViews = 0;
};

// Timers by id on a steady clock given by the caller; Poll gives the ids
// that came due (each at most once per call, in id order).
class CLivePageTimers {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit CLivePageTimers(Clock clock = Clock());
    void SetClock(Clock clock);
    void Start(int id, int periodMs);
    void Kill(int id);
    bool Running(int id) const { return m_Timers.count(id) != 0; }
    int PeriodMs(int id) const;
    std::vector<int> Poll();

private:
    std::chrono::steady_clock::time_point Now() const;
    struct Timer {
        int periodMs;
        std::chrono::steady_clock::time_point due;
    };
    Clock m_Clock;
    std::map<int, Timer> m_Timers;
};

} // namespace clientcore

#endif
