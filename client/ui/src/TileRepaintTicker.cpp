/*
 * Repaints the registered video tiles from one shared timer, paced by the primary screen. The
 * timer runs only while tiles are registered. The pointers are not owned, so a tile has to call
 * Remove before it is destroyed.
 */
#include "TileRepaintTicker.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "CVideoTile.h"

namespace clientui {

TileRepaintTicker &TileRepaintTicker::Instance()
{
    static TileRepaintTicker ticker;
    return ticker;
}

TileRepaintTicker::TileRepaintTicker()
{
    double rate = 60.0;
    // With no screen, or a reported rate below 10 Hz, the 60 Hz default stays.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        if (screen->refreshRate() >= 10.0)
            rate = screen->refreshRate();
    m_Timer.setTimerType(Qt::PreciseTimer);
    // Cut to whole milliseconds: 60 Hz gives 16. The floor of 1 avoids a zero interval, which
    // would fire without pause.
    m_Timer.setInterval(std::max(1, int(1000.0 / rate)));
    connect(&m_Timer, &QTimer::timeout, this, &TileRepaintTicker::Tick);
}

void TileRepaintTicker::Add(CVideoTile *tile)
{
    m_Tiles.push_back(tile);
    if (!m_Timer.isActive())
        m_Timer.start();
}

void TileRepaintTicker::Remove(CVideoTile *tile)
{
    m_Tiles.erase(std::remove(m_Tiles.begin(), m_Tiles.end(), tile), m_Tiles.end());
    if (m_Tiles.empty())
        m_Timer.stop();
}

void TileRepaintTicker::Tick()
{
    // RepaintIfNew must not lead to Add or Remove, which change the list being walked.
    for (CVideoTile *tile : m_Tiles)
        tile->RepaintIfNew();
}

} // namespace clientui
