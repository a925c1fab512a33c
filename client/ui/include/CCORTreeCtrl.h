// A tree that draws its visible items as plain rows: a full-width bar in
// RGB(132, 192, 252) with a focus frame for the selected item, white
// otherwise; no lines, buttons, icons or check boxes.
#ifndef CLIENTUI_CCORTREECTRL_H
#define CLIENTUI_CCORTREECTRL_H

#include <QTreeWidget>

namespace clientui {

class CCORTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CCORTreeCtrl(QWidget *parent = nullptr);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}
    void scrollContentsBy(int dx, int dy) override;
};

} // namespace clientui

#endif
