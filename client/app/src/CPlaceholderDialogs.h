// The main window's dialogs that later work brings, as small modal stand-ins
// saying so: the server search (device and server configuration) and the
// carousel plans (live view).
#ifndef DESKVIEW_CPLACEHOLDERDIALOGS_H
#define DESKVIEW_CPLACEHOLDERDIALOGS_H

#include <QDialog>
#include <QString>

namespace deskview {

class CPlaceholderDialog : public QDialog {
    Q_OBJECT

public:
    CPlaceholderDialog(const QString &title, const QString &broughtBy, QWidget *parent);
};

class CNvrDevSearchDlg : public CPlaceholderDialog {
    Q_OBJECT

public:
    explicit CNvrDevSearchDlg(QWidget *parent = nullptr)
        : CPlaceholderDialog("Device Search", "the device and server configuration work", parent)
    {
    }
};

class CIpcCarousel : public CPlaceholderDialog {
    Q_OBJECT

public:
    explicit CIpcCarousel(QWidget *parent = nullptr)
        : CPlaceholderDialog("Carousel", "the live view's carousel plans", parent)
    {
    }
};

} // namespace deskview

#endif
