#include "CSrvCfgPage.h"

#include <string.h>

#include <QLabel>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kRefusalText(200, 0, 0);
const QColor kTitleText(0, 117, 181);
const QColor kTitleBack(229, 237, 240);

} // namespace

CSrvCfgPage::CSrvCfgPage(CMainFrame &frame, int serverId, int tab, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServer(serverId), m_nTab(tab)
{
    m_pTitle = new QLabel(Prompt(L"900208", L"Configure Server"), this);
    SetCtrlId(m_pTitle, IDC_SRVCFG_TITLE);
    QPalette title = m_pTitle->palette();
    title.setColor(QPalette::WindowText, kTitleText);
    title.setColor(QPalette::Window, kTitleBack);
    m_pTitle->setPalette(title);
    m_pTitle->setAutoFillBackground(true);
    m_pContent = new QLabel(this);
    SetCtrlId(m_pContent, IDC_SRVCFG_CONTENT);
    m_pContent->setAlignment(Qt::AlignCenter);
    m_pContent->setWordWrap(true);
    QPalette content = m_pContent->palette();
    content.setColor(QPalette::WindowText, kRefusalText);
    m_pContent->setPalette(content);
}

void CSrvCfgPage::SetServer(int serverId, int tab)
{
    if (serverId > 0)
        m_nServer = serverId;
    if (tab > 0)
        m_nTab = tab;
    NvrRow row;
    memset(&row, 0, sizeof row);
    m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServer, &row);
    m_pTitle->setText(QString("%1--%2(%3)")
                          .arg(Prompt(L"900208", L"Configure Server"), QString::fromUtf8(row.MNvrName),
                               QString::fromUtf8(row.MNvrIP)));
    SrvPageFacts facts = ReadSrvPageFacts(m_Frame, m_nServer);
    // Nothing of the server can be read before its connection is open: ask
    // for it once and decide on what it gives.
    if (!facts.connected && m_nServer > 0 && facts.status == 1) {
        m_Frame.InitDBInfo(m_nServer);
        facts = ReadSrvPageFacts(m_Frame, m_nServer);
    }
    m_State = DecideSrvPageState(facts);
    setEnabled(m_State == SrvPageState::Shown);
    switch (m_State) {
    case SrvPageState::Offline:
        m_pContent->setText(Prompt(L"900209", L"Server is offline!"));
        break;
    case SrvPageState::Refused:
        m_pContent->setText(Prompt(L"900150", L"Permission denied."));
        break;
    case SrvPageState::Shown:
        // The server's tabs are not in this version.
        ClientDebugPrint(1, "not built: the configuration tabs of server %d (%s), tab %d", m_nServer, row.MNvrName,
                         m_nTab);
        m_pContent->setText(QString("%1: not in this version.").arg(QString::fromUtf8(row.MNvrName)));
        break;
    }
}

QString CSrvCfgPage::Text() const
{
    return m_pContent->text();
}

QString CSrvCfgPage::Title() const
{
    return m_pTitle->text();
}

void CSrvCfgPage::ResizeControls()
{
    m_pTitle->setGeometry(0, 0, width(), 54);
    m_pContent->setGeometry(0, 97, width(), std::max(0, height() - 97));
}

void CSrvCfgPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

} // namespace clientui
