// The main frame's menu: items painted dark, RGB(85, 85, 85) (RGB(50, 50, 50)
// under the pointer), with white centred text.
#ifndef CLIENTUI_CMYMENU_H
#define CLIENTUI_CMYMENU_H

#include <QMenu>

namespace clientui {

#define MENU_ITEM_RGB 85, 85, 85
#define MENU_SELECTED_RGB 50, 50, 50

class CMyMenu : public QMenu {
    Q_OBJECT

public:
    explicit CMyMenu(QWidget *parent = nullptr) : QMenu(parent) {}
    explicit CMyMenu(const QString &title, QWidget *parent = nullptr) : QMenu(title, parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace clientui

#endif
