#include "CCMSLogManageDlg.h"

#include <QVBoxLayout>

#include "CClientContext.h"
#include "CLogViewPanel.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

CCMSLogManageDlg::CCMSLogManageDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Log Management");
    // The dialog's object is the process's own database, which outlives it:
    // the lease does not own it.
    m_pPanel = new CLogViewPanel(LogViewer::Client, [] {
        return ServerDB(&CClientContext::Get()->DB(), [](CMySQLConfig *) {});
    }, this);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(m_pPanel);
    TranslateWindow(this, L"QMLOGMANAGEMENT");
    m_pPanel->Prepare();
    resize(900, 520);
}

} // namespace clientui
