// The client's icons and logo, our own drawings keyed by their resource
// numbers (the toolbar's pane counts, lock, full screen, paging, carousel, the
// about box); an unknown number gives a plain framed square.
#ifndef CLIENTUI_CLIENTICONS_H
#define CLIENTUI_CLIENTICONS_H

#include <QPixmap>

namespace clientui {

QPixmap ClientIcon(int resourceId, int size = 32);
// The toolbar's logo (bitmap 338).
QPixmap ClientLogo();

} // namespace clientui

#endif
