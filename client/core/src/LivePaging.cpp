/*
 * Works out which camera views belong on each page of a live grid and which page timers are due.
 * The page methods return indexes into the caller's list of views and store the sizes that
 * AfterStop reads later. The timers run no callbacks: Poll returns the ids that are due, and the
 * caller acts on them.
 */
#include "LivePaging.h"

namespace clientcore {

int LiveCarouselSeconds(int stored)
{
    return stored > 0 ? stored : LIVE_CAROUSEL_DEFAULT_S;
}

LivePageButtons CLivePageCursor::Buttons(bool active, int views, int N, bool running, bool *stopCarousel)
{
    LivePageButtons b;
    *stopCarousel = false;
    if (active && N > 0 && views > N) {
        m_nViews = views;
        // Pages count from 0: with 10 views and N = 4, page 1 has a next page (8 < 10) and page 2
        // has none (12).
        b.next = (m_nPage + 1) * N < views;
        b.last = m_nPage > 0;
        b.carousel = true;
        b.nextIcon = b.next ? ICON_NEXT_PAGE : ICON_NEXT_PAGE_OFF;
        b.lastIcon = b.last ? ICON_LAST_PAGE : ICON_LAST_PAGE_OFF;
        b.carouselIcon = running ? ICON_CAROUSEL_RUNNING : ICON_CAROUSEL;
        return b;
    }
    *stopCarousel = running;
    return b;
}

LivePageButtons CLivePageCursor::AfterStop(LivePageButtons b) const
{
    if ((m_nPage + 1) * m_nSize >= m_nViews) {
        b.next = false;
        b.nextIcon = ICON_NEXT_PAGE_OFF;
    }
    if (m_nPage <= 0) {
        b.last = false;
        b.lastIcon = ICON_LAST_PAGE_OFF;
    }
    return b;
}

// Returns the current page and leaves m_nPage on the one to show next. With 5 views and N = 2,
// page 2 yields only index 4; the -1 set there becomes 0 below, so the round starts again.
std::vector<int> CLivePageCursor::CarouselPage(int views, int N, bool step)
{
    std::vector<int> entries;
    m_nSize = N;
    m_nViews = views;
    for (int i = 0; i < N; i++) {
        const int index = m_nPage * N + i;
        if (index >= views) {
            m_nPage = -1;
            break;
        }
        entries.push_back(index);
    }
    m_nPage++;
    if (step && m_nPage * N >= views)
        m_nPage = 0;
    return entries;
}

std::vector<int> CLivePageCursor::NextPage(int views, int N)
{
    m_nSize = N;
    m_nViews = views;
    if (views <= 0 || N <= 0 || (m_nPage + 1) * N >= views)
        return {};
    m_nPage++;
    std::vector<int> entries;
    for (int i = 0; i < N; i++) {
        const int index = m_nPage * N + i;
        // Empty places are padded with -1, so a page turned forward has N entries; PrevPage
        // returns a short list instead.
        entries.push_back(index < views ? index : -1);
    }
    return entries;
}

std::vector<int> CLivePageCursor::PrevPage(int views, int N)
{
    m_nSize = N;
    m_nViews = views;
    if (N <= 0 || m_nPage < 1)
        return {};
    m_nPage--;
    std::vector<int> entries;
    for (int i = 0; i < N; i++) {
        const int index = m_nPage * N + i;
        if (index >= views)
            break;
        entries.push_back(index);
    }
    // The list may have shrunk since the last call, leaving even the earlier page past its end.
    if (m_nPage * N >= views)
        m_nPage = 0;
    return entries;
}

// ---- timers ----------------------------------------------------------------------------

CLivePageTimers::CLivePageTimers(Clock clock) : m_Clock(std::move(clock)) {}

void CLivePageTimers::SetClock(Clock clock)
{
    m_Clock = std::move(clock);
    const auto now = Now();
    // Old due times came from another clock, so each timer starts a full period afresh.
    for (auto &t : m_Timers)
        t.second.due = now + std::chrono::milliseconds(t.second.periodMs);
}

std::chrono::steady_clock::time_point CLivePageTimers::Now() const
{
    return m_Clock ? m_Clock() : std::chrono::steady_clock::now();
}

void CLivePageTimers::Start(int id, int periodMs)
{
    // A period of 0 would keep the loop in Poll from ending.
    if (periodMs <= 0)
        periodMs = 1;
    m_Timers[id] = Timer{periodMs, Now() + std::chrono::milliseconds(periodMs)};
}

void CLivePageTimers::Kill(int id)
{
    m_Timers.erase(id);
}

int CLivePageTimers::PeriodMs(int id) const
{
    auto t = m_Timers.find(id);
    return t == m_Timers.end() ? 0 : t->second.periodMs;
}

std::vector<int> CLivePageTimers::Poll()
{
    const auto now = Now();
    std::vector<int> due;
    for (auto &t : m_Timers) {
        if (now < t.second.due)
            continue;
        due.push_back(t.first);
        // A late poll fires once; the next due time keeps the period's beat.
        const auto period = std::chrono::milliseconds(t.second.periodMs);
        // With a period of 1000 and due at 1000, a poll at 3500 moves due to 4000.
        while (t.second.due <= now)
            t.second.due += period;
    }
    return due;
}

} // namespace clientcore
