/*
 * Runs the live windows on extra monitors, each with a button bar above an area of camera panes
 * that a CLiveGrid arranges. Stored cameras, drops and picks from the list all go through
 * PlaceCamera, which takes the camera data from the live page. A stored camera whose server is not
 * online is kept in m_Waiting under its pane index, and a timer and the restoreViewStream signals
 * try it again. SaveViews writes shown and waiting cameras together, so a wall that is only partly
 * online is not lost. CLiveScreens holds the windows in slots that become free when a window is
 * deleted.
 */
#include "CLiveForMultiScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include "CCamOfLiveScreen.h"
#include "CClientContext.h"
#include "CDeviceEvents.h"
#include "CCVButton.h"
#include "CLiveDlg.h"
#include "CLiveEvents.h"
#include "CLiveToolbar.h"
#include "CMainFrame.h"
#include "CameraHttp.h"
#include "ClientDebugPrint.h"
#include "ClientIcons.h"
#include "DBRecords.h"
#include "LiveScreens.h"
#include "SkinPicture.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

using namespace clientcore;

namespace clientui {

namespace {

const int kButtonSize = 30;
const int kButtonTop = 10;
const int kButtonsFromRight = 320;
const int kButtonStep = 45;
const int kWaitRetryMs = 2000;

// One chooser serves the bars of all screens. While it is set, OnMoreLayouts asks it for a command
// id instead of opening the menu.
std::function<int(QMenu &)> g_BarMenuChooser;

CLiveViewDlg *AsPane(ILiveGridPane *pane)
{
    return static_cast<CLiveViewDlg *>(pane);
}

void GridLog(const char *text)
{
    ClientDebugPrint(1, "%s", text);
}

// A missing client context counts as logged out.
bool LoggedIn()
{
    CClientContext *c = CClientContext::Get();
    return c && c->bLoginSuccess;
}

} // namespace

// ---- the bar ------------------------------------------------------------------------------------

CMultiLiveViewBar::CMultiLiveViewBar(CLiveForMultiScreen &screen) : QWidget(&screen), m_Screen(screen)
{
    SetCtrlId(this, IDD_LIVE_SCREEN_BAR);
    for (const LiveScreenButton &b : kLiveScreenButtons) {
        CCVButton *button = new CCVButton(this);
        SetCtrlId(button, (unsigned)b.id);
        button->SetFlat(false);
        button->SetIconPixmaps(kButtonSize, kButtonSize, ClientIcon(b.bitmap, kButtonSize));
        // A table entry with a count switches to that many panes directly; one without a count
        // opens the menu of further layouts.
        const int count = b.count;
        if (count > 0)
            connect(button, &QPushButton::clicked, this, [this, count] { m_Screen.SetViewCount(count); });
        else
            connect(button, &QPushButton::clicked, this, &CMultiLiveViewBar::OnMoreLayouts);
    }
    // These buttons exist so that their control ids can be found. LayoutButtons gives them a place
    // but lowers them and does not show them.
    for (int id : kLiveScreenHiddenButtons) {
        QPushButton *button = new QPushButton(this);
        SetCtrlId(button, (unsigned)id);
        button->hide();
    }
}

void CMultiLiveViewBar::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_BarMenuChooser = std::move(chooser);
}

QPushButton *CMultiLiveViewBar::Button(int id) const
{
    return FindCtrl<QPushButton>(this, (unsigned)id);
}

void CMultiLiveViewBar::LayoutButtons()
{
    // Positions are counted from the right edge: on a bar 1920 wide the first button starts at
    // 1600 and the second at 1645, which leaves 15 pixels between them.
    int x = width() - kButtonsFromRight;
    for (const LiveScreenButton &b : kLiveScreenButtons) {
        if (QPushButton *button = Button(b.id)) {
            button->setGeometry(x, kButtonTop, kButtonSize, kButtonSize);
            button->show();
            button->raise();
        }
        x += kButtonStep;
    }
    for (int id : kLiveScreenHiddenButtons)
        if (QPushButton *button = Button(id)) {
            button->setGeometry(width() - kButtonsFromRight, kButtonTop, kButtonSize, kButtonSize);
            button->lower();
        }
}

void CMultiLiveViewBar::OnMoreLayouts()
{
    QMenu menu(this);
    SetCtrlId(&menu, 465);
    for (const LiveScreenMenuItem &item : kLiveScreenMenu) {
        QAction *a = menu.addAction(QString::fromWCharArray(item.text));
        SetCtrlId(a, (unsigned)item.command);
        a->setData(item.count);
        a->setCheckable(true);
        a->setChecked(item.count == m_Screen.ViewCount());
    }
    // Stays 0 when the menu is dismissed or the chooser returns a command that is not in the
    // table, and the layout is then left alone.
    int count = 0;
    if (g_BarMenuChooser) {
        const int command = g_BarMenuChooser(menu);
        for (const LiveScreenMenuItem &item : kLiveScreenMenu)
            if (item.command == command)
                count = item.count;
    } else if (QPushButton *at = Button(1114)) {
        // The menu opens at the lower left corner of the button. The pane count travels in the
        // action's data, so no second look-up by command is needed.
        if (QAction *a = menu.exec(at->mapToGlobal(QPoint(0, at->height()))))
            count = a->data().toInt();
    }
    if (count > 0)
        m_Screen.SetViewCount(count);
}

void CMultiLiveViewBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Bitmap 402 is our own drawing: the skin's caption shades stretched down the bar.
    for (int y = 0; y < height(); y++)
        p.fillRect(0, y, width(), 1, SkinCaptionColor(y * 30 / qMax(1, height())));
    QFont font("MS Sans Serif");
    font.setPointSize(25);
    p.setFont(font);
    p.setPen(QColor(LIVE_SCREEN_TITLE_RGB));
    // The title's width ends where the buttons begin, and falls to 0 on a narrow bar instead of
    // going negative.
    p.drawText(QRect(10, 3, qMax(0, width() - kButtonsFromRight - 10), height() - 3),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Prompt(L"110002", L"Live Screen"));
}

// ---- the screen ---------------------------------------------------------------------------------

CLiveForMultiScreen::CLiveForMultiScreen(CLiveDlg &page, int monitor)
    : m_Page(page),
      m_Grid(CLiveGrid::Hooks{[this] { return static_cast<ILiveGridPane *>(MakePane()); },
                              [](ILiveGridPane *pane) {
                                  // Called when the grid gives up a pane. A running stream is
                                  // stopped before the pane is deleted.
                                  CLiveViewDlg *p = AsPane(pane);
                                  if (!p->stopped)
                                      p->StopVideo();
                                  delete p;
                              },
                              GridLog,
                              [] {
                                  // The zoom factor lives in the client context and not in this
                                  // window, so the reset reaches everything that reads it there.
                                  if (CClientContext *c = CClientContext::Get())
                                      c->dZoomFactor = 1.0;
                              }})
{
    SetCtrlId(this, IDD_LIVE_SCREEN);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Qt does not clear the background of such a window, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The monitor index has to be set before PositionControls runs below, because the pane count
    // is stored under it.
    CExtraScreenWindow::SetMonitorIndex(monitor);
    m_pBar = new CMultiLiveViewBar(*this);
    m_pBar->show();
    m_pArea = new QWidget(this);
    m_pArea->show();
    // The stored count is read before the first PositionControls, which writes m_nViewCount back
    // and would otherwise replace the stored value.
    m_nViewCount = ReadLiveScreenViewCount(m_Page.Frame().LocalDB(), monitor);
    // The timer is only prepared here. LoadMonitorViews starts it if a camera has to wait, and
    // PlaceWaiting stops it once none is left.
    m_WaitTimer.setInterval(kWaitRetryMs);
    connect(&m_WaitTimer, &QTimer::timeout, this, [this] { PlaceWaiting(); });
    // The direct connection runs the slot inside the emit, so the panes have let go of the channel
    // by the time the sender continues.
    connect(&m_Page.Frame().LiveEvents(), &CLiveEvents::channelRemoving, this,
            [this](int channelId) { ForgetRemovedChannel(channelId); }, Qt::DirectConnection);
    connect(&m_Page.Frame().LiveEvents(), &CLiveEvents::restoreViewStream, this,
            [this](int channelId) { RestoreViewStream(channelId); });
    connect(&m_Page.Frame().DeviceEvents(), &CDeviceEvents::restoreViewStream, this,
            [this](int channelId) { RestoreViewStream(channelId); });
    // The panes exist before the window is first shown: an OpenGL pane added
    // to a window already shown makes Qt make the window anew, and on another
    // X screen than its own.
    PositionControls();
}

CLiveForMultiScreen::~CLiveForMultiScreen()
{
    // Set first, so that PaneDestroyed leaves the grid alone while the panes are deleted below.
    m_bClosing = true;
    m_WaitTimer.stop();
    // The list is copied before the grid is cleared, as the loop still needs the pointers to hang
    // up and delete each pane.
    const std::vector<ILiveGridPane *> panes = m_Grid.AllPanes();
    m_Grid.Clear();
    for (ILiveGridPane *pane : panes) {
        CLiveViewDlg *p = AsPane(pane);
        p->HangUp();
        delete p;
    }
}

CLiveViewDlg *CLiveForMultiScreen::MakePane()
{
    // The pane is a child of the area below the bar, so its coordinates start there. It takes the
    // page for shared services but has this window as its host, and stays hidden until the grid
    // places it.
    CLiveViewDlg *pane = new CLiveViewDlg(&m_Page, m_Page.RenderMode(), m_pArea);
    pane->SetHost(this);
    pane->hide();
    return pane;
}

// Stored cameras are loaded only when the window has just been created; a later placement
// rearranges the panes that are already there.
void CLiveForMultiScreen::Placed(bool created)
{
    ClearMaximizedPane();
    PositionControls();
    if (created)
        LoadMonitorViews();
}

int CLiveForMultiScreen::GridWidth() const
{
    return width();
}

int CLiveForMultiScreen::GridHeight() const
{
    // The bar's height is taken off and the result held at 0 or more, so a window lower than its
    // bar gives an empty grid area.
    return qMax(0, height() - LIVE_SCREEN_BAR_HEIGHT);
}

void CLiveForMultiScreen::PlaceBarAndArea()
{
    m_pBar->setGeometry(0, 0, width(), LIVE_SCREEN_BAR_HEIGHT);
    m_pBar->LayoutButtons();
    m_pArea->setGeometry(0, LIVE_SCREEN_BAR_HEIGHT, GridWidth(), GridHeight());
}

// The count may be any number: PositionControls turns it into a usable one before it is stored and
// applied.
void CLiveForMultiScreen::SetViewCount(int count)
{
    m_nViewCount = count;
    ClearMaximizedPane();
    PositionControls();
}

void CLiveForMultiScreen::PositionControls()
{
    // Qt keeps override cursors on a stack, so every way out of this method has to reach the
    // restore call at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The count is adjusted before it is stored, so the database and the grid work with the same
    // number.
    m_nViewCount = LiveScreenViewCount(m_nViewCount);
    StoreLiveScreenViewCount(m_Page.Frame().LocalDB(), MonitorIndex(), m_nViewCount);
    PlaceBarAndArea();
    m_Grid.PositionControls(m_nViewCount, GridWidth(), GridHeight(), 0, LoggedIn());
    QApplication::restoreOverrideCursor();
}

// Fits the existing panes to the window's size. Unlike PositionControls it neither changes nor
// stores the pane count.
void CLiveForMultiScreen::LayoutViews(bool restart)
{
    PlaceBarAndArea();
    m_Grid.RelayoutPanes(GridWidth(), GridHeight(), 0, restart);
}

void CLiveForMultiScreen::LoadMonitorViews()
{
    CMySQLConfig &db = m_Page.Frame().LocalDB();
    // Cameras are placed with save set to false. Saving inside the loop would write only the
    // positions filled so far over the complete stored set.
    for (int i = 0; i < m_nViewCount; i++) {
        CLiveViewDlg *pane = GetViewByIndex(i);
        if (!pane)
            continue;
        const int channelId = ReadLiveScreenView(db, MonitorIndex(), i);
        NvrChannelRow row = {};
        // A position with no stored camera, or with one whose channel row is not found, is passed
        // over and does not wait.
        if (channelId <= 0 || !m_Page.ChannelRow(channelId, &row))
            continue;
        // A camera whose server is not online yet keeps its position.
        if (!PlaceCamera(channelId, pane, false))
            m_Waiting[i] = channelId;
    }
    if (!m_Waiting.empty())
        m_WaitTimer.start();
}

void CLiveForMultiScreen::PlaceWaiting()
{
    // The loop needs a copy, because PlaceCamera erases from m_Waiting and would invalidate the
    // iterator.
    const std::map<int, int> waiting = m_Waiting;
    for (const auto &w : waiting) {
        CLiveViewDlg *pane = GetViewByIndex(w.first);
        // The entry is kept, not dropped, when its position lies outside the present layout, its
        // pane is occupied or its channel is already in view. It is tried again on the next tick.
        if (w.first >= m_nViewCount || !pane || pane->channelId > 0 || HasView(w.second)) {
            continue;
        }
        if (PlaceCamera(w.second, pane, false))
            m_Waiting.erase(w.first);
    }
    if (m_Waiting.empty())
        m_WaitTimer.stop();
}

// Serves both cases of a returning stream: a waiting camera is given its pane, and a camera
// already in a shown pane has its video started.
void CLiveForMultiScreen::RestoreViewStream(int channelId)
{
    for (const auto &w : m_Waiting)
        if (w.second == channelId) {
            // PlaceWaiting may erase entries from the map being walked, so the loop has to end
            // here. One call handles all waiting cameras anyway.
            PlaceWaiting();
            break;
        }
    if (CLiveViewDlg *pane = GetViewByChannel(channelId))
        pane->StartVideo();
}

// ---- placing ------------------------------------------------------------------------------------

bool CLiveForMultiScreen::PlaceCamera(int channelId, CLiveViewDlg *target, bool save)
{
    // Returns true if the channel is placed or was already in view, and false without a target or
    // camera data. LoadMonitorViews relies on the false result to put the channel on the waiting
    // list.
    if (!target)
        return false;
    // A channel already in view is not moved to the target; the target is only started if it was
    // stopped.
    if (HasView(channelId)) {
        if (target->stopped)
            target->StartVideo();
        return true;
    }
    if (target->channelId > 0)
        target->StopVideo();
    IpcDevInfo camera = {};
    if (!m_Page.CameraRow(channelId, &camera)) {
        ClientDebugPrint(1, "live screen %d: channel %d, its server is not online", MonitorIndex(), channelId);
        return false;
    }
    NvrChannelRow row = {};
    m_Page.ChannelRow(channelId, &row);
    // The old channel is noted, and its entry taken out of the grid, before SetCamera gives the
    // pane its new one. Later the old number could not be read from the pane.
    const int previous = target->channelId;
    if (previous > 0 && previous != channelId)
        m_Grid.RemoveCamView(previous);
    target->SetCamera(channelId, QString::fromUtf8(camera.MIPCName), camera.MIPCIP, camera.MStreamType,
                      m_Page.CameraOf(channelId));
    SelectPane(target);
    target->StartVideo();
    // The row starts zeroed, so if it cannot be read the sound is not switched on.
    if (row.MAudio == 1)
        target->AudioOn();
    target->shown = true;
    // The position is taken now, so a camera that was waiting for it must not be placed over this
    // one.
    m_Waiting.erase(target->paneIndex);
    ClientDebugPrint(1, "ViewPos:%d", target->paneIndex);
    // If the grid already lists this pane for the channel, for example when its camera is placed
    // again, it is not added twice and the relay state is not asked again.
    if (m_Grid.FindView(channelId) == target) {
        ClientDebugPrint(1, "Camera:%d is added.", channelId);
    } else {
        m_Grid.AddCamView(target);
        QueryRelayState(channelId);
    }
    if (save)
        SaveViews();
    return true;
}

void CLiveForMultiScreen::QueryRelayState(int channelId)
{
    IpcDevInfo camera = {};
    if (!m_Page.CameraRow(channelId, &camera) || !camera.MIsConnected)
        return;
    // The answer can arrive after the window has been deleted; the QPointer is then null and the
    // answer is dropped.
    QPointer<CLiveForMultiScreen> self(this);
    // The camera data is captured by value, so the query does not depend on this call's locals.
    // The namespace is needed because the plain name would find this method itself.
    m_Page.RunCameraQuery([camera] { return std::to_string(clientcore::QueryRelayState(camera)); },
                          [self, channelId](const std::string &answer) {
                              const int state = atoi(answer.c_str());
                              if (!self || state < 0)
                                  return;
                              // The pane is looked up again by channel, since the camera may have
                              // moved or been removed while the query ran.
                              if (CLiveViewDlg *pane = self->GetViewByChannel(channelId))
                                  pane->Toolbar()->SetRelayState(state);
                          });
}

bool CLiveForMultiScreen::DragToView(int channelId, const QPoint &global, int offset)
{
    // Returns true if the drop was dealt with, even when no camera was placed, and false if it
    // does not belong to this window or has no pane or channel row.
    if (!IsPointInClient(global))
        return false;
    CLiveViewDlg *target = GetViewAtPoint(global);
    // The offset spreads a group of cameras over the panes that follow: dropped on pane 2, the
    // camera with offset 3 goes to pane 5. Past the last pane there is no target and the drop
    // fails.
    if (target && offset > 0)
        target = GetViewByIndex(target->paneIndex + offset);
    if (!target)
        return false;
    NvrChannelRow row = {};
    if (!m_Page.ChannelRow(channelId, &row))
        return false;
    if (row.MStatus == 0) {
        // The message appears only for offset 0, so dropping a group does not open one box after
        // another.
        if (offset == 0)
            ShowPromptBox(this, L"500008", L"The device is disabled.", nullptr, nullptr, BOX_OK);
        return true;
    }
    // A camera already on this screen trades places with the target, so the target's camera is
    // kept.
    if (CLiveViewDlg *shown = GetViewByChannel(channelId)) {
        if (shown != target)
            SwapViews(shown, target);
        if (shown->stopped)
            shown->StartVideo();
        return true;
    }
    target->positions.Clear();
    target->positions.MarkAll(target->paneIndex, true);
    m_Waiting.erase(target->paneIndex);
    // The shown case has returned above, so a view found here is one the grid holds off screen. It
    // takes over from the target before the camera is placed.
    if (ILiveGridPane *hidden = m_Grid.FindView(channelId))
        AsPane(hidden)->TakeOverFrom(target);
    PlaceCamera(channelId, target, true);
    if (offset == 0)
        ClientDebugPrint(1, " remove drag cnt:%d", (int)m_Grid.Shown().size());
    target->update();
    return true;
}

void CLiveForMultiScreen::AddCameraFromList(int channelId)
{
    // The old view gives up the camera before GetFreeView runs, so a pane emptied by this can be
    // chosen again. With no free pane, PlaceCamera gets null and returns false.
    if (CLiveViewDlg *view = GetCamViewByChannel(channelId))
        view->RemoveCamera();
    PlaceCamera(channelId, GetFreeView(), true);
}

void CLiveForMultiScreen::RemoveCamera(int channelId)
{
    // Channel 0 stands for all cameras. The loop walks a copy, so removals cannot disturb it.
    for (ILiveGridPane *pane : std::vector<ILiveGridPane *>(m_Grid.Shown()))
        if (channelId == 0 || pane->channelId == channelId) {
            AsPane(pane)->RemoveCamera();
            AsPane(pane)->update();
        }
    // Waiting entries go as well, otherwise the timer would later bring the removed camera back.
    for (auto w = m_Waiting.begin(); w != m_Waiting.end();)
        w = channelId == 0 || w->second == channelId ? m_Waiting.erase(w) : std::next(w);
    SaveViews();
}

void CLiveForMultiScreen::RemoveCamView(int channelId)
{
    m_Grid.RemoveCamView(channelId);
    SaveViews();
}

// Goes through all panes, including those not on screen, because the channel itself is going away.
// Unlike in RemoveCamera, 0 has no special meaning here.
void CLiveForMultiScreen::ForgetRemovedChannel(int channelId)
{
    bool had = false;
    for (ILiveGridPane *pane : m_Grid.AllPanes())
        if (pane->channelId == channelId) {
            AsPane(pane)->RemoveCamera();
            AsPane(pane)->update();
            had = true;
        }
    for (auto w = m_Waiting.begin(); w != m_Waiting.end();)
        if (w->second == channelId) {
            w = m_Waiting.erase(w);
            had = true;
        } else {
            ++w;
        }
    // The signal reaches every open screen, so one that never had the channel skips the write.
    if (had)
        SaveViews();
}

void CLiveForMultiScreen::SwapViews(CLiveViewDlg *a, CLiveViewDlg *b)
{
    if (m_Grid.SwapPanes(a, b, GridWidth(), GridHeight(), 0))
        SaveViews();
}

// Builds the full list for this monitor by position. With 4 panes, channel 12 in pane 0 and
// channel 15 waiting for pane 2, it stores (0, 12) and (2, 15).
void CLiveForMultiScreen::SaveViews()
{
    std::vector<std::pair<int, int>> views;
    for (int i = 0; i < m_nViewCount; i++) {
        CLiveViewDlg *pane = GetViewByIndex(i);
        int channelId = pane && pane->channelId > 0 ? pane->channelId : 0;
        auto waiting = m_Waiting.find(i);
        // A waiting camera counts only while its pane is empty; a camera really in the pane takes
        // precedence.
        if (channelId <= 0 && waiting != m_Waiting.end())
            channelId = waiting->second;
        if (channelId > 0)
            views.push_back({i, channelId});
    }
    // A negative monitor index is stored as 0.
    const int monitor = MonitorIndex() > 0 ? MonitorIndex() : 0;
    if (!SaveLiveScreenViews(m_Page.Frame().LocalDB(), monitor, views))
        ClientDebugPrint(1, "live screen %d: its views were not saved, the stored ones stay", monitor);
}

// ---- bulk actions -------------------------------------------------------------------------------

void CLiveForMultiScreen::ControlAllVideo(int on)
{
    // Zero stops the shown panes and any other value starts them. Stopped panes are also
    // repainted.
    for (ILiveGridPane *pane : m_Grid.Shown()) {
        if (on == 0) {
            pane->StopVideo();
            AsPane(pane)->update();
        } else {
            pane->StartVideo();
        }
    }
}

void CLiveForMultiScreen::SetAllStretch()
{
    StretchPanes(m_Grid.Shown());
}

void CLiveForMultiScreen::SetAllNativeAspect()
{
    NativeSizePanes(m_Grid.Shown());
}

void CLiveForMultiScreen::SetAllAudio(bool on)
{
    AudioPanes(m_Grid.Shown(), on);
}

void CLiveForMultiScreen::ListenOnly(int channelId)
{
    // Every other shown pane is silenced and its button brought into line. If the channel is not
    // shown here, all panes end up silent.
    for (ILiveGridPane *pane : m_Grid.Shown()) {
        CLiveViewDlg *p = AsPane(pane);
        if (p->channelId != channelId) {
            p->AudioOff();
            p->SyncAudioButton();
        } else if (p->Muted()) {
            // The toolbar's own handler is used to turn the sound on, and only for a muted pane,
            // so a pane already heard is left as it is.
            p->Toolbar()->OnToolbarLiveAudio();
        }
    }
}

// ---- the panes' calls ---------------------------------------------------------------------------

void CLiveForMultiScreen::SelectPane(CLiveViewDlg *pane)
{
    m_Grid.SelectPane(pane);
}

void CLiveForMultiScreen::SwapPanesAt(const QPoint &from, const QPoint &to)
{
    SwapViews(GetViewAtPoint(from), GetViewAtPoint(to));
}

void CLiveForMultiScreen::ToggleMaximize(CLiveViewDlg *pane)
{
    m_Grid.ToggleMaximize(pane, GridWidth(), GridHeight(), 0);
    update();
}

void CLiveForMultiScreen::ForgetChannel(CLiveViewDlg *pane, int channelId)
{
    // The entry is removed only if it still points to this pane. Another pane may have taken the
    // channel over, and its entry must stay. Nothing is saved here, unlike in RemoveCamView.
    if (channelId > 0 && m_Grid.FindView(channelId) == pane)
        m_Grid.RemoveCamView(channelId);
}

void CLiveForMultiScreen::PaneDestroyed(CLiveViewDlg *pane)
{
    // Keeps the grid from holding a pointer to a deleted pane. During closing the grid has already
    // been cleared.
    if (!m_bClosing)
        m_Grid.ForgetPane(pane);
}

void CLiveForMultiScreen::AddCameraToView()
{
    CCamOfLiveScreen dialog(*this, this);
    dialog.exec();
}

// ---- look-ups -------------------------------------------------------------------------------------

CLiveViewDlg *CLiveForMultiScreen::GetViewByIndex(int position) const
{
    return AsPane(m_Grid.ByIndex(position));
}

CLiveViewDlg *CLiveForMultiScreen::GetViewByChannel(int channelId) const
{
    return AsPane(m_Grid.FindShown(channelId));
}

// Also finds views the grid holds off screen, whereas GetViewByChannel finds only shown panes.
CLiveViewDlg *CLiveForMultiScreen::GetCamViewByChannel(int channelId) const
{
    return AsPane(m_Grid.FindView(channelId));
}

CLiveViewDlg *CLiveForMultiScreen::GetFreeView() const
{
    // An empty pane that a camera is waiting for does not count as free, so a new camera cannot
    // take its place.
    auto free = [this](const ILiveGridPane *pane) {
        return pane && pane->channelId <= 0 && m_Waiting.count(pane->paneIndex) == 0;
    };
    ILiveGridPane *selected = m_Grid.Selected();
    const std::vector<ILiveGridPane *> &shown = m_Grid.Shown();
    // The selected pane comes first if it is free and on screen; otherwise the free pane with the
    // lowest index wins. With pane 0 in use, 1 reserved and 2 and 3 empty, the result is pane 2.
    // With none free it is null.
    if (free(selected) && std::find(shown.begin(), shown.end(), selected) != shown.end())
        return AsPane(selected);
    ILiveGridPane *best = nullptr;
    for (ILiveGridPane *pane : shown)
        if (free(pane) && (!best || pane->paneIndex < best->paneIndex))
            best = pane;
    return AsPane(best);
}

CLiveViewDlg *CLiveForMultiScreen::GetViewAtPoint(const QPoint &global) const
{
    return PaneAtPoint(m_Grid.Shown(), global);
}

bool CLiveForMultiScreen::IsPointInClient(const QPoint &global) const
{
    // A hidden window takes no drop, even if the point lies within its rectangle.
    return isVisible() && rect().contains(mapFromGlobal(global));
}

bool CLiveForMultiScreen::ZoomByWheel(const QPoint &global, bool forward)
{
    // The wheel goes to the selected pane; the pane itself gets the pointer position and decides
    // whether to zoom.
    CLiveViewDlg *pane = AsPane(m_Grid.Selected());
    return pane && pane->ZoomByWheel(global, forward, &m_LastWheel);
}

// ---- events -----------------------------------------------------------------------------------------

void CLiveForMultiScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(LIVE_SCREEN_BACKGROUND_RGB));
}

void CLiveForMultiScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With panes on screen they are fitted to the new size without a restart. Before that only the
    // bar and the area need placing.
    if (m_Grid.Shown().empty())
        PlaceBarAndArea();
    else
        LayoutViews(false);
}

void CLiveForMultiScreen::wheelEvent(QWheelEvent *event)
{
    if (!ZoomByWheel(event->globalPosition().toPoint(), event->angleDelta().y() > 0))
        event->ignore();
}

void CLiveForMultiScreen::closeEvent(QCloseEvent *event)
{
    m_pBar->close();
    QWidget::closeEvent(event);
}

// ---- the four screens ---------------------------------------------------------------------------------

CExtraScreenWindow *CLiveScreens::Make(int monitor)
{
    // Takes the first empty slot, whose number need not match the monitor. A QPointer turns null
    // when its window is deleted, so the slot can be used again. Returns null when all are taken.
    for (QPointer<CLiveForMultiScreen> &slot : m_Slots)
        if (!slot) {
            slot = new CLiveForMultiScreen(m_Page, monitor);
            return slot.data();
        }
    return nullptr;
}

void CLiveScreens::CloseAll()
{
    // An empty slot gives a null pointer, which delete accepts, and the QPointers clear themselves
    // afterwards.
    for (QPointer<CLiveForMultiScreen> &slot : m_Slots)
        delete slot.data();
}

// An index out of range and an empty slot both give null, so callers need only one test.
CLiveForMultiScreen *CLiveScreens::Screen(int slot) const
{
    return slot >= 0 && slot < kScreens ? m_Slots[slot].data() : nullptr;
}

bool CLiveScreens::DragToView(int screen, int channelId, const QPoint &point, int offset)
{
    CLiveForMultiScreen *s = Screen(screen);
    return s && s->DragToView(channelId, point, offset);
}

void CLiveScreens::ControlAllVideo(int screen)
{
    if (CLiveForMultiScreen *s = Screen(screen))
        s->ControlAllVideo(1);
}

void CLiveScreens::MarkAlarm(int channelId, bool on)
{
    // The alarm is set on every screen that has the channel, including on views that are not shown
    // at the moment.
    for (int slot = 0; slot < kScreens; slot++)
        if (CLiveForMultiScreen *s = Screen(slot))
            if (CLiveViewDlg *pane = s->GetCamViewByChannel(channelId))
                pane->SetAlarm(on);
}

} // namespace clientui
