// The client's own operation log viewer ("QMLOGMANAGEMENT"), a modal dialog
// over the local database.
#ifndef CLIENTUI_CCMSLOGMANAGEDLG_H
#define CLIENTUI_CCMSLOGMANAGEDLG_H

#include <QDialog>

namespace clientui {

class CLogViewPanel;

class CCMSLogManageDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCMSLogManageDlg(QWidget *parent = nullptr);
    CLogViewPanel *Panel() const { return m_pPanel; }

private:
    CLogViewPanel *m_pPanel;
};

} // namespace clientui

#endif
