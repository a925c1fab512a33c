/*
 * Turns a countdown into window text and a close signal. SetTitle prepares the prefix,
 * SetAutoCloseTime starts a closing and a counting timer, and the owner must call Poll regularly,
 * since nothing here fires by itself. Pinning stops both timers but keeps the seconds left.
 */
#include "MapPopupRules.h"

#include <algorithm>

namespace clientcore {

QSize MapPopupSize(bool large)
{
    return large ? QSize(640, 360) : QSize(320, 180);
}

CMapPopupCountdown::CMapPopupCountdown(Clock clock) : m_Timers(std::move(clock)) {}

bool CMapPopupCountdown::SetTitle(const QString &text)
{
    if (text.isEmpty())
        return false;
    m_WindowText = text;
    // A text of 300 characters makes a prefix of 303, cut to 255, so the " : " is lost with the
    // rest.
    QString prefix = text + QStringLiteral(" : ");
    // A cut between the halves of a surrogate pair would leave half a character.
    if (prefix.size() > MAP_POPUP_TITLE_MAX) {
        int cut = MAP_POPUP_TITLE_MAX;
        if (prefix.at(cut - 1).isHighSurrogate())
            cut--;
        prefix.truncate(cut);
    }
    m_Prefix = prefix;
    return true;
}

void CMapPopupCountdown::SetAutoCloseTime(int seconds)
{
    // 3 seconds become 5.
    m_nCountdown = std::max(seconds, MAP_POPUP_MIN_SECONDS);
    m_bPinned = false;
    StartTimers();
}

void CMapPopupCountdown::StartTimers()
{
    m_Timers.Start(MAP_POPUP_TIMER_CLOSE, m_nCountdown * 1000);
    m_Timers.Start(MAP_POPUP_TIMER_COUNT, 1000);
}

void CMapPopupCountdown::SetPinned(bool pinned)
{
    if (pinned == m_bPinned)
        return;
    m_bPinned = pinned;
    if (pinned) {
        m_Timers.Kill(MAP_POPUP_TIMER_CLOSE);
        m_Timers.Kill(MAP_POPUP_TIMER_COUNT);
    } else if (m_nCountdown > 0) {
        // With 3 seconds left the closing timer starts anew at 3000 ms.
        StartTimers();
    }
}

bool CMapPopupCountdown::Poll()
{
    for (int id : m_Timers.Poll()) {
        if (id == MAP_POPUP_TIMER_CLOSE) {
            // Closing wins over a count due in the same poll.
            Stop();
            return true;
        }
        if (id == MAP_POPUP_TIMER_COUNT) {
            m_nCountdown--;
            m_WindowText = m_Prefix + QString::number(m_nCountdown);
        }
    }
    return false;
}

void CMapPopupCountdown::Stop()
{
    m_Timers.Kill(MAP_POPUP_TIMER_CLOSE);
    m_Timers.Kill(MAP_POPUP_TIMER_COUNT);
}

} // namespace clientcore
