#include "CSrvCfgPage.h"

#include <string.h>

#include <QLabel>
#include <QPushButton>

#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "ClientDebugPrint.h"
#include "MotionGridPage.h"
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
    m_pApply = new QPushButton("Apply", this);
    m_pApply->setEnabled(false);
    m_pApply->hide();
    connect(m_pApply, &QPushButton::clicked, this, &CSrvCfgPage::Apply);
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
        // Of the server's tabs only the motion settings are in this version.
        ClientDebugPrint(1, "not built: the configuration tabs of server %d (%s) but its motion settings, tab %d",
                         m_nServer, row.MNvrName, m_nTab);
        m_pContent->clear();
        break;
    }
    if (m_State == SrvPageState::Shown)
        ShowMotionPage();
    else
        ReleaseServer();
}

void CSrvCfgPage::ShowMotionPage()
{
    if (m_pMotion && m_pMotion->ServerId() == m_nServer)
        return;
    ReleaseServer();
    if (!isVisible())
        return; // made when the page is shown: its preview opens a stream
    m_pMotion = new CMotionDecDlg(m_Frame, m_nServer, this);
    connect(m_pMotion, &CMotionDecDlg::applyEnable, m_pApply, &QPushButton::setEnabled);
    m_pContent->hide();
    m_pApply->show();
    m_pMotion->show();
    ResizeControls();
}

CMotionDecDlg *CSrvCfgPage::MotionPage() const
{
    return m_pMotion.data();
}

void CSrvCfgPage::ReleaseServer()
{
    delete m_pMotion;
    m_pApply->setEnabled(false);
    m_pApply->hide();
    m_pContent->show();
}

void CSrvCfgPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    OnActivatePage();
}

void CSrvCfgPage::hideEvent(QHideEvent *event)
{
    ReleaseServer();
    QWidget::hideEvent(event);
}

void CSrvCfgPage::OnActivatePage()
{
    if (m_State == SrvPageState::Shown)
        ShowMotionPage();
}

void CSrvCfgPage::Apply()
{
    if (m_pMotion && m_pMotion->SaveMotionSettings() == 0)
        m_pApply->setEnabled(false);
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
    m_pApply->setGeometry(std::max(0, width() - 100), 60, 90, 28);
    if (m_pMotion)
        m_pMotion->setGeometry(0, 97, width(), std::max(0, height() - 97));
}

void CSrvCfgPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

} // namespace clientui
