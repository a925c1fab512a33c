/*
 * A single-column tree without a header that paints its rows itself, with the selection running
 * across the full width of the viewport. Since drawRow does not call the base class, branch lines,
 * expand arrows and item icons are not drawn.
 */
#include "CCORTreeCtrl.h"

#include <QHeaderView>
#include <QPainter>

#include "CReportCtrl.h"

namespace clientui {

CCORTreeCtrl::CCORTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

void CCORTreeCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row starts at 0 instead of the item's indent, so the highlight covers the indentation
    // too.
    QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    bool selected = selectionModel()->isSelected(index);
    painter->fillRect(row, selected ? QColor(REPORT_SELECTED_RGB) : QColor(Qt::white));
    if (selected) {
        QStyleOptionFocusRect focus;
        focus.rect = row.adjusted(0, 0, -1, -1);
        focus.state = QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
    // visualRect gives the item's own indented place, which keeps the text in step with its depth.
    QRect text = visualRect(index);
    text.setLeft(text.left() + 3);
    painter->setPen(palette().color(QPalette::Text));
    painter->setFont(font());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

void CCORTreeCtrl::scrollContentsBy(int dx, int dy)
{
    // The full-width rows move with a sideways scroll: draw them all again.
    if (dx != 0)
        viewport()->update();
    QTreeWidget::scrollContentsBy(dx, dy);
}

} // namespace clientui
