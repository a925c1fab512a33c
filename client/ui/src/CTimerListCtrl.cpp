/*
 * Shows a list whose column 1 is a time bar for each row. TimeBarDelegate paints the recorded
 * segments and the play cursor from the TimeBarRow that the row's item data points to, and the
 * mouse handlers turn an x position back into a clock time. Both directions use m_Window and the
 * rectangle of the bar cell, so what is drawn and what is hit agree. Clicks, the row menu and the
 * wheel leave as signals; the control does not act on them itself.
 */
#include "CTimerListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>

#include "CPlaybackPage.h"
#include "UiCommon.h"

namespace clientui {

using clientcore::RecordFileInfo;
using clientcore::TimeBarRow;

namespace {

QColor SegmentColour(int type)
{
    if (type == 1)
        return QColor(0, 255, 0);
    if (type == 2)
        return QColor(255, 0, 0);
    return QColor(0, 0, 255);
}

} // namespace

// Draws the bar column: the cell, the segments and the cursor.
class TimeBarDelegate : public QStyledItemDelegate {
public:
    explicit TimeBarDelegate(CTimerListCtrl *list) : QStyledItemDelegate(list), m_pList(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_pList->RowHeight());
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect cell = option.rect;
        painter->save();
        // The cursor icon is 7 pixels wide and could otherwise spill into the next column near the
        // cell's edge.
        painter->setClipRect(cell);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(cell, selected ? QColor(REPORT_SELECTED_RGB) : option.palette.color(QPalette::Base));
        // Two pixels stay free above and below, where the selection or base colour shows: a
        // 30-pixel cell gets a 26-pixel bar.
        QRect bar(cell.left(), cell.top() + 2, cell.width(), cell.height() - 4);
        painter->fillRect(bar, QColor(TIMEBAR_CELL_RGB));
        const TimeBarRow *row = m_pList->RowData(index.row());
        const int w = cell.width();
        // A failed search shows its text in place of segments and cursor.
        if (row && row->failed) {
            painter->setPen(QColor(255, 255, 255));
            painter->drawText(bar, Qt::AlignCenter, CTimerListCtrl::FailedText());
        } else if (row) {
            for (const RecordFileInfo &s : row->segments) {
                int x0 = 0, x1 = 0;
                // A false result means there is nothing to draw for this segment in the current
                // window.
                if (!clientcore::SegmentRange(m_pList->m_Window, s.start, s.duration, w, &x0, &x1))
                    continue;
                // x0 and x1 count from the cell's left edge, so the cell's own position is added.
                // Later segments paint over earlier ones where they overlap.
                QRect r(cell.left() + x0, bar.top(), x1 - x0, bar.height());
                painter->fillRect(r, SegmentColour(s.recordType));
            }
            // Drawn after the segments so that the cursor stays on top of them.
            if (row->cursorShown && w > 0) {
                int x = clientcore::CursorX(m_pList->m_Window, row->cursorSecond, cell.left(), w);
                if (!m_pList->m_CursorIcon.isNull())
                    painter->drawPixmap(QRect(x, cell.top() + 4, 7, cell.height() - 8), m_pList->m_CursorIcon);
            }
        }
        painter->restore();
    }

private:
    CTimerListCtrl *m_pList;
};

CTimerListCtrl::CTimerListCtrl(QWidget *parent) : CReportCtrl(parent)
{
    SetExtraRowHeight(10);
    SetFullRowSelect(true);
    // The view does not take ownership of a column delegate; the list is passed as its parent and
    // deletes it.
    setItemDelegateForColumn(1, new TimeBarDelegate(this));
    setMouseTracking(true);
    // Mouse events of a scroll area come through its viewport. Without tracking there, moves would
    // arrive only with a button held and no hover tip would show.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString CTimerListCtrl::FailedText()
{
    return Prompt(L"610090", L"Search failed");
}

void CTimerListCtrl::SetCursorIcon(int)
{
    // A play-position marker of our own: a yellow bar with a dark edge.
    QPixmap p(7, 24);
    p.fill(QColor(255, 220, 0));
    QPainter painter(&p);
    painter.setPen(QColor(60, 60, 0));
    // A one-pixel pen adds one to each side, so 6 by 23 frames the full 7 by 24 pixmap.
    painter.drawRect(0, 0, 6, 23);
    m_CursorIcon = p;
}

const TimeBarRow *CTimerListCtrl::RowData(int row) const
{
    // The item data carries the address of a TimeBarRow, not a copy, so the row must outlive its
    // use here. Callers check for null.
    return reinterpret_cast<const TimeBarRow *>(GetItemData(row));
}

QRect CTimerListCtrl::BarCell(int row) const
{
    if (!IsValidIndex(row) || GetColumnCount() < 2)
        return QRect();
    // The rectangle is in viewport coordinates with scrolling included, the same system as the
    // mouse positions it is compared with.
    return visualRect(model()->index(row, 1));
}

// An empty string means no tip: the point is off the rows, outside column 1 or at a place with no
// valid second. mouseMoveEvent hides the tip on it.
QString CTimerListCtrl::TimeTipAt(const QPoint &point) const
{
    QModelIndex index = indexAt(point);
    if (!index.isValid() || index.column() != 1)
        return QString();
    QRect cell = BarCell(index.row());
    int t = clientcore::SecondAtX(m_Window, point.x(), cell.left(), cell.width());
    return t < 0 ? QString() : QString::fromStdString(clientcore::ClockText(t));
}

void CTimerListCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QModelIndex index = indexAt(pos);
    // Returns before the base class sees the press, so a right click opens the menu without
    // changing the selection through it.
    if (event->button() == Qt::RightButton && index.isValid()) {
        emit RowMenu(index.row(), event->globalPosition().toPoint());
        return;
    }
    // The base class goes first, so its own handling of the press is done before SegmentClicked is
    // emitted.
    CReportCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid() || index.column() != 1)
        return;
    const TimeBarRow *row = RowData(index.row());
    if (!row)
        return;
    QRect cell = BarCell(index.row());
    if (cell.width() <= 0)
        return;
    // A click in a gap between recordings still reaches the base class above, but gives no
    // SegmentClicked.
    if (clientcore::HitSegment(m_Window, row->segments, pos.x(), cell.left(), cell.width()) < 0)
        return;
    int t = clientcore::SecondAtX(m_Window, pos.x(), cell.left(), cell.width());
    if (t >= 0)
        emit SegmentClicked(index.row(), QString::fromStdString(clientcore::ClockText(t)));
}

void CTimerListCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (pos != m_LastHover) {
        m_LastHover = pos;
        QString tip = TimeTipAt(pos);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), tip, viewport());
    }
    CReportCtrl::mouseMoveEvent(event);
}

void CTimerListCtrl::wheelEvent(QWheelEvent *event)
{
    // The wheel is not passed to the base class, so it does not scroll the rows. The receiver gets
    // the x position as well, which tells where on the bar it was turned.
    emit WheelTurned(event->position().toPoint().x(), event->angleDelta().y());
    event->accept();
}

} // namespace clientui
