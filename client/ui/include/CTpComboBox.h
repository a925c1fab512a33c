// The schedule editor's combo box: a plain one.
#ifndef CLIENTUI_CTPCOMBOBOX_H
#define CLIENTUI_CTPCOMBOBOX_H

#include <QComboBox>

namespace clientui {

class CTpComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CTpComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}
};

} // namespace clientui

#endif
