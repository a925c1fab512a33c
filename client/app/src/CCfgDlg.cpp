#include "CCfgDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "MotionGridPage.h"
#include "RowList.h"

namespace deskview {

CCfgDlg::CCfgDlg(QWidget *parent)
    : CTreePagePlaceholder("Config", "the device and server configuration work", parent)
{
}

void CCfgDlg::Host(clientcore::CMainFrame &frame)
{
    if (m_pFrame)
        return;
    m_pFrame = &frame;
    QWidget *stand = new QWidget(this);
    QVBoxLayout *layout = new QVBoxLayout(stand);
    QHBoxLayout *top = new QHBoxLayout;
    top->addWidget(new QLabel("Motion settings of the server:", stand));
    m_pServers = new QComboBox(stand);
    top->addWidget(m_pServers, 1);
    m_pApply = new QPushButton("Apply", stand);
    m_pApply->setEnabled(false);
    top->addWidget(m_pApply);
    layout->addLayout(top);
    m_pPageArea = new QVBoxLayout;
    layout->addLayout(m_pPageArea, 1);
    layout->addWidget(new QLabel("The rest of this page comes with the device and server configuration work.", stand));
    ShowInstead(stand);
    connect(m_pServers, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { ShowMotionPage(m_pServers->itemData(index).toInt()); });
    connect(m_pApply, &QPushButton::clicked, this, &CCfgDlg::Apply);
}

void CCfgDlg::ShowSrvCfgPage(int serverId)
{
    Record("ShowSrvCfgPage", serverId);
    ShowMotionPage(serverId);
}

void CCfgDlg::DeleteServerFromTree(int groupId, int serverId)
{
    CTreePagePlaceholder::DeleteServerFromTree(groupId, serverId);
    if (serverId != m_nServerId || !m_pFrame)
        return;
    ShowMotionPage(0);
    FillServers();
}

void CCfgDlg::ApplyLanguage()
{
    Record("ApplyLanguage");
    if (m_pMotion)
        m_pMotion->ReloadLanguage();
}

void CCfgDlg::FillServers()
{
    if (!m_pServers)
        return;
    m_pServers->clear();
    m_pServers->addItem(QString(), 0);
    clientcore::RowList list;
    m_pFrame->LocalDB().DBGetAllNvrInfo(list.list);
    for (const NvrRow &row : list.Rows<NvrRow>())
        m_pServers->addItem(QString::fromUtf8(row.MNvrName), row.MNvrID);
    m_pServers->setCurrentIndex(qMax(0, m_pServers->findData(m_nServerId)));
}

void CCfgDlg::ShowMotionPage(int serverId)
{
    if (!m_pFrame)
        return;
    delete m_pMotion;
    m_pApply->setEnabled(false);
    m_nServerId = serverId;
    if (m_pServers->findData(serverId) < 0)
        FillServers();
    m_pServers->setCurrentIndex(qMax(0, m_pServers->findData(serverId)));
    if (serverId <= 0 || !isVisible())
        return;
    m_pMotion = new clientui::CMotionDecDlg(*m_pFrame, serverId, this);
    connect(m_pMotion, &clientui::CMotionDecDlg::applyEnable, m_pApply, &QPushButton::setEnabled);
    m_pPageArea->addWidget(m_pMotion);
}

void CCfgDlg::Apply()
{
    if (m_pMotion && m_pMotion->SaveMotionSettings() == 0)
        m_pApply->setEnabled(false);
}

void CCfgDlg::showEvent(QShowEvent *event)
{
    CTreePagePlaceholder::showEvent(event);
    if (!m_pFrame)
        return;
    FillServers();
    if (!m_pMotion && m_nServerId > 0)
        ShowMotionPage(m_nServerId);
}

void CCfgDlg::hideEvent(QHideEvent *event)
{
    // The motion page's camera is let go while the tab is not shown.
    delete m_pMotion;
    if (m_pApply)
        m_pApply->setEnabled(false);
    CTreePagePlaceholder::hideEvent(event);
}

} // namespace deskview
