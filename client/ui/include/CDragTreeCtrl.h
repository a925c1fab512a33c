// The camera tree of the live and map pages, from which cameras are dragged
// onto panes and maps. A drag starts only 60 ms or more after the button went
// down (a click is no drag) and, with children-only set (the map page), only
// from an item that has a parent. At the release the owner hears where the
// dragged item was dropped (0x500), also when it was dropped on no item.
#ifndef CLIENTUI_CDRAGTREECTRL_H
#define CLIENTUI_CDRAGTREECTRL_H

#include <functional>
#include <memory>

#include <QPoint>
#include <QTreeWidget>

class QLabel;

namespace clientui {

#define TREE_NOTIFY_DROPPED 0x500

class CDragTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CDragTreeCtrl(QWidget *parent = nullptr);
    ~CDragTreeCtrl() override;
    void SetChildrenOnly(bool on) { m_bChildrenOnly = on; }
    bool IsDragging() const { return m_bDragging; }
    QTreeWidgetItem *DropTarget() const { return m_pDropTarget; }
    // Milliseconds of a monotonic clock (tests step their own).
    void SetClock(std::function<qint64()> clock) { m_Clock = std::move(clock); }

signals:
    // 0x500: the dragged item and the release point in screen coordinates.
    void ItemDropped(QTreeWidgetItem *item, const QPoint &screenPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void BeginDrag(QTreeWidgetItem *item, const QPoint &screenPoint);
    void SetDropTarget(QTreeWidgetItem *item);
    void DeliverHeldPress();

    qint64 m_nPressMs = 0;
    QPoint m_PressPoint;
    std::unique_ptr<QMouseEvent> m_pHeldPress;   // a left press not yet passed on
    bool m_bDragging = false;
    bool m_bChildrenOnly = false;
    QLabel *m_pDragImage = nullptr;   // owned while dragging
    QTreeWidgetItem *m_pDragItem = nullptr;
    QTreeWidgetItem *m_pDropTarget = nullptr;
    std::function<qint64()> m_Clock;
};

} // namespace clientui

#endif
