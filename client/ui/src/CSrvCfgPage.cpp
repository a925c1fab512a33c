/*
 * Shows the settings of one server as a strip of tabs with a single Apply button. The page starts
 * disabled; SetServer() reads the server's state and has ShowSubPage() put up either a refusal
 * message or a newly made tab page. A tab page reaches back through SrvCfgHost, to switch Apply or
 * to keep the page open after a save, and the page saves through the function kept beside the
 * widget in m_Child. Meanwhile a timer ends the page when the server's status is no longer 1.
 */
#include "CSrvCfgPage.h"

#include <string.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "CDeviceManageDlg.h"
#include "CFileDownloadDlg.h"
#include "CLogManageDlg.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CUserConfigDlg.h"
#include "ClientDebugPrint.h"
#include "CNvrBasicConfig.h"
#include "CScheduleCfg.h"
#include "CSrvNetWorkCfg.h"
#include "MotionGridPage.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

namespace {

const QColor kRefusalText(200, 0, 0);
const QColor kTitleText(0, 117, 181);
const QColor kTitleBack(229, 237, 240);
const QColor kDialogBack(240, 240, 240);
const QColor kTabLight(227, 241, 254);
const QColor kTabNormal(200, 212, 224);
const QColor kTabGaps(127, 157, 185);
// How often m_Timers is asked which timers are due. The server check itself runs at the period
// SRVCFG_TIMER_MS, so this only limits how late it can be.
const int kPollMs = 50;
// MarkTab() sets this dynamic property and the tab button reads it when painting; both must use
// the same name.
const char kShownProperty[] = "srvcfgShown";

// A tab of the strip, painted by the page's colours: light while the mouse
// is over it, it has the focus or its tab is shown, else the normal colour.
class SrvCfgTabButton : public QPushButton {
public:
    // The hover attribute makes Qt repaint the button when the mouse enters or leaves, which
    // underMouse() in paintEvent() depends on.
    SrvCfgTabButton(const QString &text, QWidget *parent) : QPushButton(text, parent) { setAttribute(Qt::WA_Hover); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool light = underMouse() || hasFocus() || property(kShownProperty).toBool();
        p.fillRect(rect(), light ? kTabLight : kTabNormal);
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A tab whose page is built elsewhere holds its place with its name.
SrvCfgChild Placeholder(const char *what, QWidget *parent)
{
    QLabel *label = new QLabel(QString::fromUtf8(what), parent);
    label->setAlignment(Qt::AlignCenter);
    return {label, nullptr};
}

// One maker per tab, so each real page goes in on one line. The pages of
// tabs 2, 4 and 8 are made as (frame, serverId, parent), get the host by
// SetHost before they show, and tabs 4 and 8 save through int Save().
SrvCfgChild MakeDeviceTab(CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)
{
    CDeviceManageDlg *page = new CDeviceManageDlg(frame, serverId, parent);
    page->SetHost(host);
    return {page, nullptr};
}

SrvCfgChild MakeScheduleTab(CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)
{
    CScheduleCfg *page = new CScheduleCfg(frame, serverId, parent);
    page->SetHost(host);
    return {page, nullptr};
}

SrvCfgChild MakeMotionTab(CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)
{
    CMotionDecDlg *page = new CMotionDecDlg(frame, serverId, parent);
    page->ReloadLanguage();
    // With the page as context object, the connection ends when the page is deleted.
    QObject::connect(page, &CMotionDecDlg::applyEnable, page, [host](bool on) { host->EnableApply(on); });
    // SaveMotionSettings() gives 0 for success, which is turned into 1 here. The return value does
    // not hold the page open; ClearSaveOk() does that, when the motion page says it may not close
    // yet.
    return {page, [page, host] {
                const int stored = page->SaveMotionSettings() == 0;
                if (!page->MayClose())
                    host->ClearSaveOk();
                return stored;
            }};
}

SrvCfgChild MakeNetworkTab(CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)
{
    CSrvNetWorkCfg *page = new CSrvNetWorkCfg(frame, serverId, parent);
    page->SetHost(host);
    return {page, [page] { return page->Save(); }};
}

SrvCfgChild MakeUserTab(CMainFrame &, int serverId, QWidget *parent, SrvCfgHost *)
{
    return {new CUserConfigDlg(serverId, parent), nullptr};
}

SrvCfgChild MakeLogTab(CMainFrame &, int serverId, QWidget *parent, SrvCfgHost *)
{
    return {new CLogManageDlg(serverId, parent), nullptr};
}

SrvCfgChild MakeFileTab(CMainFrame &frame, int serverId, QWidget *parent, CRecordDownload *downloads)
{
    if (!downloads)
        return Placeholder("The record file page needs the download queue of the Playback page.", parent);
    CFileDownloadDlg *page = new CFileDownloadDlg(serverId, 0, *downloads, &frame.LocalDB(), parent);
    page->ApplyLanguage();
    return {page, nullptr};
}

SrvCfgChild MakeGeneralTab(CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host)
{
    CNvrBasicConfig *page = new CNvrBasicConfig(frame, serverId, parent);
    page->SetHost(host);
    return {page, [page] { return page->Save(); }};
}

} // namespace

// A number without a case of its own gets the device tab. The file tab is the one that needs the
// download queue, and it shows a message in its place when there is none.
SrvCfgChild MakeSrvCfgTab(int tab, CMainFrame &frame, int serverId, QWidget *parent, SrvCfgHost *host,
                          CRecordDownload *downloads)
{
    switch (tab) {
    case SRVCFG_TAB_SCHEDULE:
        return MakeScheduleTab(frame, serverId, parent, host);
    case SRVCFG_TAB_MOTION:
        return MakeMotionTab(frame, serverId, parent, host);
    case SRVCFG_TAB_NETWORK:
        return MakeNetworkTab(frame, serverId, parent, host);
    case SRVCFG_TAB_USER:
        return MakeUserTab(frame, serverId, parent, host);
    case SRVCFG_TAB_LOG:
        return MakeLogTab(frame, serverId, parent, host);
    case SRVCFG_TAB_FILE:
        return MakeFileTab(frame, serverId, parent, downloads);
    case SRVCFG_TAB_GENERAL:
        return MakeGeneralTab(frame, serverId, parent, host);
    default:
        return MakeDeviceTab(frame, serverId, parent, host);
    }
}

// An unknown tab number falls back to the device tab here, so m_nInitialTab can serve later as a
// known good default.
CSrvCfgPage::CSrvCfgPage(CMainFrame &frame, int serverId, int tab, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServer(serverId), m_nInitialTab(SrvCfgTabOf(tab) ? tab : SRVCFG_TAB_DEVICE)
{
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, kDialogBack);
    setPalette(back);

    m_pTitle = new QLabel(this);
    SetCtrlId(m_pTitle, IDC_SRVCFG_TITLE);
    QFont title = font();
    title.setPointSize(25);
    m_pTitle->setFont(title);
    QPalette titleColours = m_pTitle->palette();
    titleColours.setColor(QPalette::WindowText, kTitleText);
    titleColours.setColor(QPalette::Window, kTitleBack);
    m_pTitle->setPalette(titleColours);
    m_pTitle->setAutoFillBackground(true);

    // The buttons are stored in the order of SrvCfgTabs(). TabButton() and ResizeControls() match
    // them by index, so this order must be kept.
    for (const SrvCfgTabInfo &t : SrvCfgTabs()) {
        QPushButton *button = new SrvCfgTabButton(QString::fromUtf8(t.caption), this);
        SetCtrlId(button, t.buttonId);
        const int number = t.tab;
        connect(button, &QPushButton::clicked, this, [this, number] { ShowSubPage(number, 0); });
        m_Tabs.push_back(button);
    }
    // Only the button is hidden; the tab can still be opened by its number.
    TabButton(SRVCFG_TAB_FILE)->hide();

    // This label has two uses: it shows the refusal message, and it is the parent of the open tab
    // page.
    m_pContent = new QLabel(this);
    SetCtrlId(m_pContent, IDC_SRVCFG_CONTENT);
    m_pContent->setAlignment(Qt::AlignCenter);
    m_pContent->setWordWrap(true);
    QFont message = font();
    message.setPointSize(20);
    m_pContent->setFont(message);
    QPalette content = m_pContent->palette();
    content.setColor(QPalette::WindowText, kRefusalText);
    content.setColor(QPalette::Window, kDialogBack);
    m_pContent->setPalette(content);
    m_pContent->setAutoFillBackground(true);
    // The height set here lasts, because ResizeControls() changes the label's position and width
    // but passes its height back unchanged.
    m_pContent->setGeometry(0, 97, SRVCFG_APPLY_LEFT + SRVCFG_APPLY_WIDTH + 35, SRVCFG_CONTENT_HEIGHT);

    m_pApply = MakeCtrl<QPushButton>(this, IDC_SRVCFG_APPLY, "Apply");
    m_pApply->setGeometry(SRVCFG_APPLY_LEFT, SRVCFG_APPLY_TOP, SRVCFG_APPLY_WIDTH, SRVCFG_APPLY_HEIGHT);
    connect(m_pApply, &QPushButton::clicked, this, &CSrvCfgPage::OnApply);
    // The page is never laid out smaller than Apply: a smaller host scrolls.
    setMinimumSize(SRVCFG_APPLY_LEFT + SRVCFG_APPLY_WIDTH + 35, SRVCFG_APPLY_TOP + SRVCFG_APPLY_HEIGHT + 20);

    TranslateWindow(this, L"SERVERCFG");
    m_pTitle->setText(Prompt(L"900208", L"Configure Server"));
    m_pApply->setEnabled(false);
    // The first tab's page waits for the first SetServer, which decides
    // whether the server may be configured at all.
    m_pApply->hide();
    setEnabled(false);
    ClientDebugPrint(1, "\n=====================CSrvCfgPage . OnInitDialog . End=====================\n");
    m_Timers.Start(SRVCFG_TIMER, SRVCFG_TIMER_MS);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, [this] {
        for (int id : m_Timers.Poll())
            if (id == SRVCFG_TIMER)
                OnTimer();
    });
    m_Poll.start();
    AskForDatabase();
    ResizeControls();
}

CSrvCfgPage::~CSrvCfgPage()
{
    m_Poll.stop();
    // The tab page lets go of what it holds while this page is still whole;
    // its host, going too, hears nothing of it.
    blockSignals(true);
    CloseChild();
}

QPushButton *CSrvCfgPage::TabButton(int tab) const
{
    for (size_t i = 0; i < m_Tabs.size(); i++)
        if (SrvCfgTabs()[i].tab == tab)
            return m_Tabs[i];
    return nullptr;
}

// A serverId of 0 or less keeps the present server. Without a tab above 0 the last shown tab is
// taken, and before there is one, the initial tab: with tab -1 and m_nTab 4, tab 4 opens again.
void CSrvCfgPage::SetServer(int serverId, int tab)
{
    if (serverId > 0)
        m_nServer = serverId;
    // Cleared first, so that name and address read as empty strings where the lookup fills in
    // nothing.
    NvrRow row;
    memset(&row, 0, sizeof row);
    m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServer, &row);
    char title[256];
    snprintf(title, sizeof title, "%s--%s(%s)", Prompt(L"900208", L"Configure Server").toUtf8().constData(),
             row.MNvrName, row.MNvrIP);
    m_pTitle->setText(QString::fromUtf8(title));
    SrvPageFacts facts = ReadSrvPageFacts(m_Frame, m_nServer);
    // Nothing of the server can be read before its connection is open: ask
    // for it and decide on what it gives.
    if (!facts.connected && m_nServer > 0 && facts.status == 1) {
        m_Frame.InitDBInfo(m_nServer);
        facts = ReadSrvPageFacts(m_Frame, m_nServer);
    }
    m_State = DecideSrvPageState(facts);
    switch (m_State) {
    case SrvPageState::Refused:
        ShowSubPage(tab, -2);
        break;
    case SrvPageState::Offline:
        ShowSubPage(tab, -1);
        break;
    case SrvPageState::Shown:
        ShowSubPage(tab > 0 ? tab : (m_nTab > 0 ? m_nTab : m_nInitialTab), 1);
        break;
    }
}

// The state is -2 for permission denied, -1 for offline, 0 for a click on a tab and 1 when the
// page itself asks for the tab. SrvCfgStepFor() weighs it against the open tab and decides whether
// to focus, refuse or build. Focus uses m_Child.widget unchecked, so it may be chosen only while a
// tab page exists.
void CSrvCfgPage::ShowSubPage(int tab, int state)
{
    const SrvCfgTabStep step = SrvCfgStepFor(tab, state, m_nTab, m_Child.widget != nullptr);
    if (step == SrvCfgTabStep::Focus) {
        m_Child.widget->setFocus();
        return;
    }
    // Must come before m_nTab changes: CloseChild() uses it to unmark the old button and to notice
    // that the motion page is going.
    CloseChild();
    m_pApply->setEnabled(false);
    // A refusal leaves m_nTab alone, so a later SetServer() without a tab returns to the one shown
    // last.
    if (step == SrvCfgTabStep::Refuse) {
        m_State = state == -2 ? SrvPageState::Refused : SrvPageState::Offline;
        m_pContent->setText(state == -2 ? Prompt(L"900150", L"Permission denied.")
                                        : Prompt(L"900209", L"Server is offline!"));
        m_pApply->hide();
        setEnabled(false);
        return;
    }
    if (!SrvCfgTabOf(tab))
        tab = m_nInitialTab;
    // A maker set in m_Maker takes the place of the built-in one and is not given the download
    // queue.
    m_Child = m_Maker ? m_Maker(tab, m_Frame, m_nServer, m_pContent, this)
                      : MakeSrvCfgTab(tab, m_Frame, m_nServer, m_pContent, this, m_pDownloads);
    m_State = SrvPageState::Shown;
    m_pContent->clear();
    if (m_Child.widget) {
        // A maker may have used another parent. The explicit show() is needed because a child
        // added to a visible parent stays hidden.
        m_Child.widget->setParent(m_pContent);
        m_Child.widget->setGeometry(m_pContent->rect());
        m_Child.widget->show();
        m_Child.widget->setFocus();
    }
    MarkTab(tab, true);
    m_nTab = tab;
    setEnabled(true);
    m_pApply->show();
    // Tabs that do not start with Apply on can switch it on later through EnableApply().
    m_pApply->setEnabled(SrvCfgApplyAtOnce(tab));
    // The motion page keeps Apply off while its camera's picture is not
    // ready (it turns it off at its first check anyway).
    if (CMotionDecDlg *motion = MotionPage())
        if (!motion->Ready())
            m_pApply->setEnabled(false);
    AskForDatabase();
}

void CSrvCfgPage::AskForDatabase()
{
    if (m_nServer > 0 && !m_Frame.GetServerDB(m_nServer, 0))
        m_Frame.InitDBInfo(m_nServer);
}

// Without an open tab page this does nothing, so repeated calls send liveReopenStreams just once.
void CSrvCfgPage::CloseChild()
{
    if (!m_Child.widget)
        return;
    QWidget *child = m_Child.widget;
    // m_Child is emptied before the delete, so code run by the dying page finds no child and no
    // save function holding its pointer. The delete is immediate, so this must not be reached from
    // inside the tab page's own handlers.
    m_Child = SrvCfgChild();
    delete child;
    MarkTab(m_nTab, false);
    if (m_nTab == SRVCFG_TAB_MOTION)
        emit liveReopenStreams();
}

void CSrvCfgPage::MarkTab(int tab, bool shown)
{
    if (QPushButton *button = TabButton(tab)) {
        button->setProperty(kShownProperty, shown);
        button->update();
    }
}

// The server number and last tab are kept, so a later SetServer() can return to them.
void CSrvCfgPage::ReleaseServer()
{
    CloseChild();
    m_pApply->setEnabled(false);
    m_pApply->hide();
    setEnabled(false);
}

CMotionDecDlg *CSrvCfgPage::MotionPage() const
{
    return m_nTab == SRVCFG_TAB_MOTION ? qobject_cast<CMotionDecDlg *>(m_Child.widget) : nullptr;
}

// The device tab updates its list in place, while the motion tab goes through ShowSubPage() again.
// Other tabs are left as they are.
void CSrvCfgPage::RefreshCurrentPage()
{
    if (CDeviceManageDlg *cameras = m_nTab == SRVCFG_TAB_DEVICE ? qobject_cast<CDeviceManageDlg *>(m_Child.widget)
                                                                 : nullptr)
        cameras->UpdateDeviceList();
    if (m_nTab == SRVCFG_TAB_MOTION && m_Child.widget)
        ShowSubPage(SRVCFG_TAB_MOTION, 1);
}

void CSrvCfgPage::OnActivatePage()
{
    if (CMotionDecDlg *motion = MotionPage())
        motion->OpenPreview();
}

// The motion page is kept while the page is inactive; OnActivatePage() opens its preview again.
void CSrvCfgPage::OnDeactivatePage()
{
    if (m_nTab == SRVCFG_TAB_MOTION)
        emit liveReopenStreams();
}

void CSrvCfgPage::ApplyLanguage()
{
    TranslateWindow(this, L"SERVERCFG");
    // The title is put together from a translated prompt, so it has to be set again. The -1 asks
    // for the tab shown last.
    SetServer(m_nServer, -1);
}

// The result of the save is not looked at; a tab page that must stay open calls ClearSaveOk()
// instead. Apply then stays off until EnableApply() or a newly shown tab turns it on.
void CSrvCfgPage::OnApply()
{
    if (m_Child.save)
        m_Child.save();
    m_pApply->setEnabled(false);
}

void CSrvCfgPage::OnOK()
{
    // Set before saving, because the tab page may clear it during OnApply(). If it does, the page
    // stays open with the tab page intact; a tab without a save function simply closes.
    m_bSaveOk = 1;
    OnApply();
    if (m_bSaveOk != 1)
        return;
    CloseChild();
    EndPage(QDialog::Accepted);
}

void CSrvCfgPage::OnCancel()
{
    CloseChild();
    EndPage(QDialog::Rejected);
}

// The page only hides and reports its result; it does not delete itself.
void CSrvCfgPage::EndPage(int result)
{
    hide();
    emit pageEnded(result);
}

void CSrvCfgPage::EnableApply(bool enable)
{
    m_pApply->setEnabled(enable);
}

void CSrvCfgPage::ClearSaveOk()
{
    m_bSaveOk = 0;
}

void CSrvCfgPage::RequestLiveRefresh()
{
    emit liveRefreshRequested();
}

void CSrvCfgPage::OnTimer()
{
    // Before a server is chosen there is nothing to watch (and the timer,
    // never started again, must last until there is).
    if (m_nServer <= 0)
        return;
    NvrRow row;
    // With the row cleared, a server the lookup does not find has status 0 and ends the page like
    // one that went offline.
    memset(&row, 0, sizeof row);
    m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServer, &row);
    if (row.MStatus == 1)
        return;
    // Both timers stop before the signal goes out, so this check ends the page only once.
    m_Timers.Kill(SRVCFG_TIMER);
    m_Poll.stop();
    EndPage(QDialog::Rejected);
}

QString CSrvCfgPage::Text() const
{
    return m_pContent->text();
}

QString CSrvCfgPage::Title() const
{
    return m_pTitle->text();
}

// QRect::bottom() is the last row inside, so + 1 gives the edge just past it: top 10 and height 20
// give bottom() 29 and edge 30. NeedHScroll() does the same with right().
bool CSrvCfgPage::NeedVScroll(int height) const
{
    return SrvCfgNeedVScroll(height, m_pApply->geometry().bottom() + 1, m_pTitle->geometry().top());
}

bool CSrvCfgPage::NeedHScroll(int width) const
{
    return SrvCfgNeedHScroll(width, m_pApply->geometry().right() + 1, TabButton(SRVCFG_TAB_GENERAL)->x());
}

// Apply is not moved; the layout is worked out from its rectangle, which the constructor must
// therefore set first. The horizontal unit of the last layout goes into the next one. The tab page
// is in no Qt layout, so it is resized here by hand.
void CSrvCfgPage::ResizeControls()
{
    const QRect apply = m_pApply->geometry();
    const SrvCfgLayout l = SrvCfgLayoutFor({0, 0, width(), height()},
                                           {apply.left(), apply.top(), apply.right() + 1, apply.bottom() + 1}, m_nHUnit);
    m_nHUnit = l.hUnit;
    m_nVUnit = l.vUnit;
    m_pTitle->setGeometry(l.title.left, l.title.top, l.title.Width(), l.title.Height());
    for (size_t i = 0; i < l.tabs.size() && i < m_Tabs.size(); i++)
        m_Tabs[i]->setGeometry(l.tabs[i].left, l.tabs[i].top, l.tabs[i].Width(), l.tabs[i].Height());
    m_pContent->setGeometry(0, l.contentTop, l.right, m_pContent->height());
    if (m_Child.widget)
        m_Child.widget->setGeometry(m_pContent->rect());
    update();
}

void CSrvCfgPage::paintEvent(QPaintEvent *)
{
    // Child widgets paint after their parent, so the tab buttons cover this fill and leave it
    // visible only between them.
    QPainter p(this);
    const QRect log = TabButton(SRVCFG_TAB_LOG)->geometry(), device = TabButton(SRVCFG_TAB_DEVICE)->geometry();
    // The gaps between the tabs show as lines.
    p.fillRect(QRect(QPoint(0, 54), QPoint(log.right() + 1, device.bottom() + 1)), kTabGaps);
}

void CSrvCfgPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeControls();
}

// Only keys that the focused child does not use itself arrive here. Enter saves and ends the page;
// Escape ends it without saving.
void CSrvCfgPage::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        return;
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CSrvCfgPage::mousePressEvent(QMouseEvent *event)
{
    // A click on an empty part of the page takes the focus, so that Enter and Escape reach
    // keyPressEvent().
    setFocus();
    QWidget::mousePressEvent(event);
}

} // namespace clientui
