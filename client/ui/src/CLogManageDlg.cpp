/*
 * Shows the log of one server by hosting a CLogViewPanel in server mode and giving it a callback
 * that finds that server's database.
 */
#include "CLogManageDlg.h"

#include <QVBoxLayout>

#include "CLogViewPanel.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

CLogManageDlg::CLogManageDlg(int serverId, QWidget *parent) : QWidget(parent), m_nServerId(serverId)
{
    // Looked up on each call, so no handle is held between operations.
    m_pPanel = new CLogViewPanel(LogViewer::Server, [serverId] {
        IServerAccess *access = GetServerAccess();
        return access ? access->GetServerDB(serverId, 0) : ServerDB();
    }, this);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pPanel);
    TranslateWindow(this, L"QMLOGMANAGEMENT");
    m_pPanel->Prepare();
}

} // namespace clientui
