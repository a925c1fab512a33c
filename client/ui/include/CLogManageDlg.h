// A server's operation log viewer, the log page of the server configuration
// ("QMLOGMANAGEMENT"), over that server's database.
#ifndef CLIENTUI_CLOGMANAGEDLG_H
#define CLIENTUI_CLOGMANAGEDLG_H

#include <QWidget>

namespace clientui {

class CLogViewPanel;

class CLogManageDlg : public QWidget {
    Q_OBJECT

public:
    CLogManageDlg(int serverId, QWidget *parent = nullptr);
    int ServerId() const { return m_nServerId; }
    CLogViewPanel *Panel() const { return m_pPanel; }

private:
    int m_nServerId;
    CLogViewPanel *m_pPanel;
};

} // namespace clientui

#endif
