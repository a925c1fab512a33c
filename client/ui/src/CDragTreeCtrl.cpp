/*
 * Drags a tree item by hand instead of through Qt's drag and drop. A left press on an item is
 * stored, and movement beyond the drag distance asks BeginDrag whether to start. During a drag, a
 * floating label follows the pointer and SetDropTarget keeps one item highlighted. The release
 * tears this state down and then emits ItemDropped with the dragged item and the screen position,
 * leaving the receiver to decide what the drop means.
 */
#include "CDragTreeCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>

#include "ControlRules.h"

namespace clientui {

namespace {

const QColor kDropHighlight(132, 192, 252);

qint64 MonotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

CDragTreeCtrl::CDragTreeCtrl(QWidget *parent) : QTreeWidget(parent), m_Clock(MonotonicMs)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(false);
}

CDragTreeCtrl::~CDragTreeCtrl()
{
    delete m_pDragImage;
}

// A left press on an item is held back until it is known not to start a
// drag: dragging an item leaves the selection (and what the page shows for
// it) as it was, so a server can be dragged onto the group map on show. A
// release without a drag delivers the press, so a click selects as before.
void CDragTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_nPressMs = m_Clock();
        m_PressPoint = event->position().toPoint();
        if (itemAt(m_PressPoint) && !m_bDragging) {
            // Qt's event is valid only during this handler, so a clone is kept for later delivery.
            m_pHeldPress.reset(event->clone());
            return;
        }
    }
    m_pHeldPress.reset();
    QTreeWidget::mousePressEvent(event);
}

void CDragTreeCtrl::DeliverHeldPress()
{
    // Moving the pointer out first empties the member, so one press is delivered at most once.
    std::unique_ptr<QMouseEvent> press = std::move(m_pHeldPress);
    if (press)
        QTreeWidget::mousePressEvent(press.get());
}

void CDragTreeCtrl::BeginDrag(QTreeWidgetItem *item, const QPoint &screenPoint)
{
    // On refusal nothing has changed yet; mouseMoveEvent sees m_bDragging still false and delivers
    // the held press.
    if (!clientcore::DragMayStart(m_nPressMs, m_Clock(), m_bChildrenOnly, item->parent() != nullptr))
        return;
    SetDropTarget(nullptr);
    m_pDragItem = item;
    // The label has no parent, so this class must delete it, on release or in the destructor.
    m_pDragImage = new QLabel(item->text(0), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->adjustSize();
    m_pDragImage->move(screenPoint - QPoint(8, 8));
    m_pDragImage->show();
    m_bDragging = true;
    grabMouse();
}

void CDragTreeCtrl::SetDropTarget(QTreeWidgetItem *item)
{
    if (m_pDropTarget == item)
        return;
    if (m_pDropTarget)
        m_pDropTarget->setBackground(0, QBrush());
    m_pDropTarget = item;
    if (m_pDropTarget)
        m_pDropTarget->setBackground(0, kDropHighlight);
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    QPoint screen = event->globalPosition().toPoint();
    if (m_bDragging) {
        m_pDragImage->move(screen - QPoint(8, 8));
        // The global position is mapped to the viewport because itemAt expects viewport
        // coordinates.
        QPoint inView = viewport()->mapFromGlobal(screen);
        QTreeWidgetItem *under = itemAt(inView);
        // Left of the margin the highlight is cleared, but over blank space beyond it the last
        // target stays.
        if (inView.x() < DRAG_TARGET_MIN_X)
            SetDropTarget(nullptr);
        else if (under)
            SetDropTarget(under);
        return;
    }
    // The distance is horizontal plus vertical: with a start distance of 10, a move of 6 and 4
    // qualifies.
    if ((event->buttons() & Qt::LeftButton) &&
        (at - m_PressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        if (QTreeWidgetItem *item = itemAt(m_PressPoint)) {
            BeginDrag(item, screen);
            if (m_bDragging) {
                m_pHeldPress.reset();
                return;
            }
        }
        DeliverHeldPress();
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    DeliverHeldPress();
    QTreeWidget::mouseReleaseEvent(event);
    if (!m_bDragging)
        return;
    m_bDragging = false;
    delete m_pDragImage;
    m_pDragImage = nullptr;
    releaseMouse();
    SetDropTarget(nullptr);
    // The item is copied and the members cleared before the signal, so a slot finds the drag
    // already over.
    QTreeWidgetItem *item = m_pDragItem;
    m_pDragItem = nullptr;
    emit ItemDropped(item, event->globalPosition().toPoint());
}

} // namespace clientui
