/*
 * Paints the visible menu items itself, with centred text, a line for separators, a highlight for
 * the active action and grey text for disabled ones.
 */
#include "CMyMenu.h"

#include <QPainter>

namespace clientui {

void CMyMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(MENU_ITEM_RGB));
    for (QAction *action : actions()) {
        if (!action->isVisible())
            continue;
        QRect item = actionGeometry(action);
        if (action->isSeparator()) {
            p.setPen(QColor(120, 120, 120));
            p.drawLine(item.left() + 4, item.center().y(), item.right() - 4, item.center().y());
            continue;
        }
        p.fillRect(item, action == activeAction() ? QColor(MENU_SELECTED_RGB) : QColor(MENU_ITEM_RGB));
        QString text = action->text();
        // drawText would print the mnemonic marker as a plain character, because no mnemonic flag
        // is passed.
        text.remove('&');
        if (action->isCheckable() && action->isChecked())
            text.prepend(QString::fromUtf8("\xe2\x9c\x93 "));
        p.setPen(action->isEnabled() ? QColor(Qt::white) : QColor(160, 160, 160));
        p.drawText(item.adjusted(0, 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    }
}

} // namespace clientui
