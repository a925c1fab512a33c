// The camera pop-up window's rules: its title and countdown text, the
// auto-close timers (1002 closes, 1003 counts the seconds) on a clock the
// caller gives, the pin that holds them, and its two sizes.
//
// UI thread only.
#ifndef CLIENTCORE_MAPPOPUPRULES_H
#define CLIENTCORE_MAPPOPUPRULES_H

#include <QSize>
#include <QString>

#include "LivePaging.h"

namespace clientcore {

#define MAP_POPUP_TIMER_CLOSE 1002
#define MAP_POPUP_TIMER_COUNT 1003
#define MAP_POPUP_MIN_SECONDS 5
#define MAP_POPUP_TITLE_MAX 255

// 640 x 360 when large, else 320 x 180.
QSize MapPopupSize(bool large);

class CMapPopupCountdown {
public:
    using Clock = CLivePageTimers::Clock;
    explicit CMapPopupCountdown(Clock clock = Clock());
    void SetClock(Clock clock) { m_Timers.SetClock(std::move(clock)); }

    // An empty text changes nothing (false); else the window text is the
    // text and the prefix "<text> : ", cut at a whole character.
    bool SetTitle(const QString &text);
    // What the window shows now.
    QString WindowText() const { return m_WindowText; }
    QString TitlePrefix() const { return m_Prefix; }

    // The window closes after max(seconds, 5) seconds.
    void SetAutoCloseTime(int seconds);
    int Countdown() const { return m_nCountdown; }
    bool Counting() const { return m_Timers.Running(MAP_POPUP_TIMER_CLOSE); }

    // Pressed: the timers stop and the window stays; released: they start
    // again from the seconds left. Nothing changes without a countdown.
    void SetPinned(bool pinned);
    bool Pinned() const { return m_bPinned; }

    // Runs the timers that came due: true when the window is to close (the
    // timers are then stopped).
    bool Poll();
    // Every timer stopped (the window closes).
    void Stop();

private:
    void StartTimers();

    CLivePageTimers m_Timers;
    QString m_Prefix;
    QString m_WindowText;
    int m_nCountdown = 0;
    bool m_bPinned = false;
};

} // namespace clientcore

#endif
