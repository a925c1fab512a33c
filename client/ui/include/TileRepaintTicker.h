// One tick at the display rate for every video tile of the process: each
// tile that got a frame since its last paint is repainted on it. A GL tile's
// repaint composes its whole window, so tiles repaint together on the tick
// rather than one by one as frames arrive. UI thread only.
#ifndef CLIENTUI_TILEREPAINTTICKER_H
#define CLIENTUI_TILEREPAINTTICKER_H

#include <QObject>
#include <QTimer>
#include <vector>

namespace clientui {

class CVideoTile;

class TileRepaintTicker : public QObject {
    Q_OBJECT

public:
    static TileRepaintTicker &Instance();

    // Called by each tile when it is made and destroyed.
    void Add(CVideoTile *tile);
    void Remove(CVideoTile *tile);
    int IntervalMs() const { return m_Timer.interval(); }

private:
    TileRepaintTicker();
    void Tick();

    QTimer m_Timer;
    std::vector<CVideoTile *> m_Tiles;
};

} // namespace clientui

#endif
