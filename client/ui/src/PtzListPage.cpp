/*
 * Common base for pages that list one camera's entries under a row of buttons. SetServerId chooses
 * between the default list and a fresh request. Pages send through SendListRequest, sharing
 * m_Track to hold back repeats and recognise answers.
 */
#include "PtzListPage.h"

#include <QPainter>

#include "UiCommon.h"

namespace clientui {

PtzListPage::PtzListPage(clientcore::CMainFrame &frame, unsigned listId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_Clock([] { return std::chrono::steady_clock::now(); })
{
    m_pList = new CReportCtrl(this);
    SetCtrlId(m_pList, listId);
    m_pList->SetFullRowSelect(true);
}

QPushButton *PtzListPage::MakeButton(unsigned id, int x, const char *text)
{
    QPushButton *b = new QPushButton(QString::fromUtf8(text), this);
    SetCtrlId(b, id);
    b->setGeometry(x, 30, 38, 30);
    b->hide();
    return b;
}

bool PtzListPage::Connected()
{
    return m_nServerId > 0 && m_Frame.GetServerDB(m_nServerId, 1) != nullptr;
}

void PtzListPage::SetServerId(int serverId, int quiet)
{
    m_nServerId = serverId;
    if (quiet != 0)
        return;
    if (m_nCameraId < 1 || m_nServerId <= 0) {
        m_bPtz = false;
        ShowDefaultList();
    } else {
        RequestList(true);
    }
}

// Without force, a request is dropped while m_Track blocks at this moment. Sent is recorded only
// after the link returns 0; a failed send shows the default list instead.
void PtzListPage::SendListRequest(int kind, bool force)
{
    auto now = m_Clock();
    if (!force && m_Track.Blocks(now))
        return;
    if (m_Frame.Link().SendGetPtzListMsgToServer(m_nServerId, kind, m_nCameraId) != 0) {
        ShowDefaultList();
        return;
    }
    m_Track.Sent(m_nServerId, now);
}

void PtzListPage::ApplyFont()
{
    if (CLanguage::GetLangID() == KOREAN_LANGUAGE_ID)
        for (QWidget *w : findChildren<QWidget *>())
            w->setFont(AppFont());
}

void PtzListPage::LayoutList()
{
    // Buttons start at y 30 and are 30 high, with a gap of 10 below; a page 50 high gives the list
    // height 0, not -20.
    m_pList->setGeometry(0, 30 + 30 + 10, width(), std::max(0, height() - 70));
}

void PtzListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutList();
}

void PtzListPage::paintEvent(QPaintEvent *)
{
    // The pad's colour.
    QPainter(this).fillRect(rect(), QColor(229, 237, 240));
}

} // namespace clientui
