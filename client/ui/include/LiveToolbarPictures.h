// The pane toolbar's pictures, our own drawings keyed by the strip numbers of
// its 32 states: nine 12 x 12 glyphs on the bar's RGB(42,44,46), the buttons
// whose state is on drawn lit.
#ifndef CLIENTUI_LIVETOOLBARPICTURES_H
#define CLIENTUI_LIVETOOLBARPICTURES_H

#include <QImage>

namespace clientui {

#define LIVE_TOOLBAR_GLYPH 12

// The strip of a state's bitmap number: 9 glyphs side by side (108 x 12); an
// unknown number gives the strip of state 0.
QImage LiveToolbarStrip(int bitmap);
// The drag picture (bitmap 162): 32 x 32.
QImage LiveDragPicture();

} // namespace clientui

#endif
