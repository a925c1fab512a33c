// The main window's dialogs that later work brings, as small modal stand-ins
// saying so: the server search (device and server configuration) and the
// multi-monitor set-up (monitor roles).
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

class CMultiMonitorCfg : public CPlaceholderDialog {
    Q_OBJECT

public:
    explicit CMultiMonitorCfg(QWidget *parent = nullptr)
        : CPlaceholderDialog("Multi Monitor", "the monitor roles and live screens work", parent)
    {
    }
};

} // namespace deskview

#endif
