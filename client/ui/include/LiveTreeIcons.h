// The Live tree's 20 x 20 icons, our own drawings keyed by the strip's
// numbers: 0 to 7 as the Playback tree draws them, 8 star (favourites), 9
// grid with a star (a saved layout), 13 grid with a play arrow (the layout
// shown); other numbers give an empty picture.
#ifndef CLIENTUI_LIVETREEICONS_H
#define CLIENTUI_LIVETREEICONS_H

#include <QPixmap>

namespace clientui {

QPixmap LiveTreeIcon(int index);

} // namespace clientui

#endif
