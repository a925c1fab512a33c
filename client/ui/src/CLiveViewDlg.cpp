/*
 * Runs one camera cell of the live view: a video tile under a toolbar, a title and a thin coloured
 * frame. Commands from the toolbar, popup menu, mouse and keys end in calls on the tile's Ctrl(),
 * and the results are copied to the toolbar and, for sound, aspect mode and position, to the
 * channel's database row. m_bBound says whether a camera is attached to the tile and gates video,
 * recording and snapshots. Actions that concern other panes go to m_pHost when the pane sits on an
 * extra screen, otherwise to m_pOwner. SetCamera leaves the pane stopped until StartVideo is
 * called.
 */
#include "CLiveViewDlg.h"

#include <time.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QCoreApplication>
#include <QApplication>

#include "CClientContext.h"
#include "CFullScreenDlg.h"
#include "CLanguage.h"
#include "AlarmSound.h"
#include "CLiveDlg.h"
#include "CLiveEvents.h"
#include "CLiveToolbar.h"
#include "CMainFrame.h"
#include "CVideoTile.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "DriveMap.h"
#include "LiveStorage.h"
#include "LiveToolbarPictures.h"
#include "LocalParams.h"
#include "StreamUrls.h"
#include "TileGeometry.h"
#include "UiCommon.h"
#include "cv_common.h"

using namespace clientcore;

namespace clientui {

namespace {

// Optional replacements shared by all panes: while they are empty, the real popup menu and
// AlarmSound are used.
std::function<int(QMenu &)> g_MenuChooser;
std::function<void(const QString &)> g_SoundPlayer;

CClientContext *Context()
{
    return CClientContext::Get();
}

// A missing client context counts as logged out.
bool LoggedIn()
{
    CClientContext *c = Context();
    return c && c->bLoginSuccess;
}

// The recording drive the storage pass chose.
std::wstring Wide(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

} // namespace

void CLiveViewDlg::SetSoundPlayer(std::function<void(const QString &)> player)
{
    g_SoundPlayer = std::move(player);
}

void CLiveViewDlg::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CLiveViewDlg::CLiveViewDlg(CLiveDlg *owner, int renderMode, QWidget *parent) : QWidget(parent), m_pOwner(owner)
{
    SetCtrlId(this, 152);
    setFocusPolicy(Qt::ClickFocus);
    m_pTile = new CVideoTile(renderMode, nullptr, this);
    SetCtrlId(m_pTile, IDC_LIVE_TILE);
    m_pToolbar = new CLiveToolbar(this);
    m_pToolbar->SetOwnerPane(this);
    // The loop variable is a reference to the pointer, so each new widget is stored in m_pFrame.
    // The edges let mouse events through; otherwise presses on the border would not reach the
    // pane.
    for (QWidget *&edge : m_pFrame) {
        edge = new QWidget(this);
        edge->setAutoFillBackground(true);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(m_pTile, &CVideoTile::motionAlarm, this, [this](int) { OnAlarmSound(); });
    // Both calls use the tile, the toolbar and the edges, so they have to come after all of these
    // are created.
    UpdateFrame();
    LayoutChildren();
}

CLiveViewDlg::~CLiveViewDlg()
{
    // A talk ends while the pane is whole (the toolbar goes with its children).
    m_pToolbar->HangUp();
    // The drag picture has no parent widget, so Qt would not delete it along with the pane.
    EndDrag();
    if (m_bBound)
        m_pTile->Ctrl().DetachCamera();
    m_bBound = false;
    // Either the host or the owner is told, never both, and only after the camera is detached.
    if (m_pHost)
        m_pHost->PaneDestroyed(this);
    else if (m_pOwner)
        m_pOwner->PaneDestroyed(this);
}

// Gives milliseconds from m_Clock if one is set, otherwise from a timer shared by all panes that
// starts at the first call. Only differences between two readings have a meaning.
qint64 CLiveViewDlg::Now() const
{
    if (m_Clock)
        return m_Clock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// ---- layout and painting ------------------------------------------------------------

void CLiveViewDlg::LayoutChildren()
{
    // Places the children by hand from the current size. A pane lower than the toolbar gives the
    // tile a height of 0 instead of a negative one.
    const int w = width(), h = height();
    CClientContext *c = Context();
    m_pToolbar->setGeometry(0, 0, LIVE_TOOLBAR_WIDTH, LIVE_TOOLBAR_HEIGHT);
    if (c && c->bPaneToolbarHidden) {
        m_pToolbar->hide();
        m_pTile->setGeometry(0, 0, w, h);
    } else {
        m_pToolbar->show();
        m_pTile->setGeometry(0, LIVE_TOOLBAR_HEIGHT, w, qMax(0, h - LIVE_TOOLBAR_HEIGHT));
    }
    // The edges are one pixel thick and lie inside the pane: at 320 by 240 the bottom one is at y
    // = 239 and the right one at x = 319. They are raised last so that the tile does not cover
    // them.
    m_pFrame[0]->setGeometry(0, 0, w, 1);
    m_pFrame[1]->setGeometry(0, 0, 1, h);
    m_pFrame[2]->setGeometry(0, h - 1, w, 1);
    m_pFrame[3]->setGeometry(w - 1, 0, 1, h);
    for (QWidget *edge : m_pFrame)
        edge->raise();
}

void CLiveViewDlg::UpdateFrame()
{
    m_pTile->Ctrl().SetAlarmState(m_bAlarm ? 1 : 0);
    // An alarm outranks the selection, so a selected pane in alarm shows the alarm colour.
    const QColor colour = m_bAlarm ? QColor(LIVE_FRAME_ALARM_RGB)
                                   : selected ? QColor(LIVE_FRAME_SELECTED_RGB) : QColor(LIVE_FRAME_RGB);
    for (QWidget *edge : m_pFrame) {
        QPalette p = edge->palette();
        p.setColor(QPalette::Window, colour);
        edge->setPalette(p);
        edge->update();
    }
}

void CLiveViewDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect band(LIVE_TOOLBAR_WIDTH, 0, qMax(0, width() - LIVE_TOOLBAR_WIDTH), LIVE_TOOLBAR_HEIGHT);
    p.fillRect(rect(), QColor(LIVE_TITLE_RGB));
    // There is no title when the toolbar is hidden, as the tile then covers that strip, nor when
    // the pane is no wider than the toolbar.
    if (band.width() <= 0 || m_pToolbar->isHidden())
        return;
    p.setPen(QColor(LIVE_TITLE_TEXT_RGB));
    p.setFont(AppFont());
    // Leaves two pixels free at each side: a band 100 wide gives 96 for the text, and a longer
    // title is cut with an ellipsis.
    const QRect text = band.adjusted(2, 0, -2, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(m_Title, Qt::ElideRight, text.width()));
}

void CLiveViewDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

// ---- the grid's calls -----------------------------------------------------------------

void CLiveViewDlg::Place(const GridRect &r)
{
    // resizeEvent runs only when the size changes. The explicit layout below also picks up a
    // changed bPaneToolbarHidden when the cell keeps its size.
    setGeometry(r.x, r.y, r.w, r.h);
    show();
    LayoutChildren();
}

void CLiveViewDlg::HidePane()
{
    hide();
}

void CLiveViewDlg::StartVideo()
{
    // A pane that has a channel but no attached camera tries again here, so a camera that was
    // missing at SetCamera time can still be bound.
    if (!m_bBound && channelId > 0)
        if (ITileCamera *camera = m_pOwner->CameraOf(channelId))
            m_bBound = m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, 0) == 0;
    if (m_bBound)
        m_pTile->Ctrl().StartVideo(m_nStreamMode, 0);
    // Cleared even when no camera could be attached, so test HasCamera as well before taking the
    // pane as playing.
    stopped = false;
    m_pTile->update();
}

void CLiveViewDlg::StopVideo()
{
    if (m_bBound)
        m_pTile->Ctrl().StopVideo(m_nStreamMode, 0);
    stopped = true;
    m_pTile->update();
}

// Marks the pane stopped like StopVideo but uses the tile's own reconnect call; StartVideo brings
// the picture back.
void CLiveViewDlg::StopForReconnect()
{
    if (m_bBound)
        m_pTile->Ctrl().StopForReconnect(m_nStreamMode);
    stopped = true;
    m_pTile->update();
}

bool CLiveViewDlg::IsVideoFinished() const
{
    return m_bBound && m_pTile->Ctrl().IsMainVideoFinish();
}

// Unlike SetDigitalZoom this also resets the toolbar button. SetZoomState does not call back into
// the pane, so there is no loop.
void CLiveViewDlg::ZoomOff()
{
    m_bZoom = false;
    m_pTile->Ctrl().SetZoomActive(0);
    m_pToolbar->SetZoomState(false);
}

// Reads the row, lets the callback change it and writes it back, so fields the callback leaves
// alone keep their stored values. A channel of 0 or less, or a failed read, writes nothing.
void CLiveViewDlg::UpdateChannelRow(int channel, const std::function<void(NvrChannelRow &)> &change)
{
    if (channel <= 0)
        return;
    NvrChannelRow row = {};
    CMySQLConfig &db = m_pOwner->Frame().LocalDB();
    if (db.DBGetNvrChannelByID(channel, &row) != 0)
        return;
    change(row);
    db.DBModifyNvrChannelByID(channel, &row);
}

void CLiveViewDlg::SaveViewIndex()
{
    if (m_pHost)
        return;
    // Stored positions count from 1 because RemoveCamera writes 0 for no position: pane 0 is saved
    // as 1, pane 3 as 4.
    const int place = paneIndex + 1;
    UpdateChannelRow(channelId, [place](NvrChannelRow &row) { row.MViewIndex = place; });
}

// The argument is ignored. UpdateFrame reads the selected member, which must already hold the new
// value.
void CLiveViewDlg::SetSelected(bool)
{
    UpdateFrame();
}

void CLiveViewDlg::HangUp()
{
    m_pToolbar->HangUp();
}

void CLiveViewDlg::SetAlarm(bool on)
{
    if (m_bAlarm == on)
        return;
    m_bAlarm = on;
    UpdateFrame();
}

// Runs on the tile's motionAlarm signal. An empty path means no sound, but the frame still changes
// to the alarm colour.
void CLiveViewDlg::OnAlarmSound()
{
    const QString path = ConfiguredAlarmSound(m_pOwner->Frame().LocalDB());
    if (!path.isEmpty()) {
        if (g_SoundPlayer)
            g_SoundPlayer(path);
        else
            AlarmSound().Play(path);
    }
    SetAlarm(true);
}

// ---- the channel --------------------------------------------------------------------------

void CLiveViewDlg::SetCamera(int channel, const QString &name, const std::string &ip, int streamType,
                             ITileCamera *camera)
{
    // The old camera has to leave the tile before the new one is attached.
    if (m_bBound)
        DetachCamera();
    channelId = channel;
    m_Title = name;
    m_Ip = ip;
    m_nStreamType = streamType;
    m_pTile->Ctrl().SetCameraName(name.toUtf8().constData());
    // A null camera still sets channel and title; the pane stays unbound until StartVideo finds a
    // camera for the channel.
    if (camera)
        m_bBound = m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, 0) == 0;
    stopped = true;
    if (CLanguage::GetLangID() == KOREAN_LANGUAGE_ID)
        for (QWidget *child : findChildren<QWidget *>())
            child->setFont(AppFont());
    m_pTile->update();
    update();
}

// The name is kept twice, in the pane for the title strip and as UTF-8 in the tile, so both are
// changed and repainted.
void CLiveViewDlg::SetTitle(const QString &name)
{
    m_Title = name;
    m_pTile->Ctrl().SetCameraName(name.toUtf8().constData());
    m_pTile->update();
    update();
}

bool CLiveViewDlg::HasCamera() const
{
    return m_bBound;
}

// Keeps channelId and the title, so a later StartVideo can attach the same channel again. Callers
// that empty the pane for good must also set channelId to 0, as RemoveCamera does.
void CLiveViewDlg::DetachCamera()
{
    if (m_bBound)
        m_pTile->Ctrl().DetachCamera();
    m_bBound = false;
    m_pTile->update();
}

// Moves the camera of target into this pane and leaves target empty. The target must be a
// different pane, since the last two lines would otherwise empty this one. If the channel has no
// camera row, both panes end up empty. The moved camera arrives stopped.
void CLiveViewDlg::TakeOverFrom(CLiveViewDlg *target)
{
    const int oldChannel = target->channelId;
    positions.Clear();
    positions.MarkAll(paneIndex, true);
    IpcDevInfo camera = {};
    if (oldChannel > 0 && m_pOwner->CameraRow(oldChannel, &camera)) {
        SetCamera(oldChannel, QString::fromUtf8(camera.MIPCName), camera.MIPCIP, camera.MStreamType,
                  m_pOwner->CameraOf(oldChannel));
    } else {
        DetachCamera();
        channelId = 0;
    }
    target->DetachCamera();
    target->channelId = 0;
}

// This and the two functions below cast without a check, so the lists may hold nothing but
// CLiveViewDlg panes.
void StretchPanes(const std::vector<ILiveGridPane *> &panes)
{
    for (ILiveGridPane *pane : panes)
        static_cast<CLiveViewDlg *>(pane)->SetStretchMode();
}

void NativeSizePanes(const std::vector<ILiveGridPane *> &panes)
{
    for (ILiveGridPane *pane : panes)
        static_cast<CLiveViewDlg *>(pane)->SetNativeSizeMode();
}

void AudioPanes(const std::vector<ILiveGridPane *> &panes, bool on)
{
    for (ILiveGridPane *pane : panes) {
        CLiveViewDlg *p = static_cast<CLiveViewDlg *>(pane);
        if (p->channelId <= 0)
            continue;
        if (on)
            p->AudioOn();
        else
            p->AudioOff();
        // The button is worked out from bMuteAll and bMuteOther, so the caller has to set those
        // flags before calling.
        p->SyncAudioButton();
        p->update();
    }
}

// Maps the screen point into each pane in turn and returns the first visible one that contains it,
// or null if none does.
CLiveViewDlg *PaneAtPoint(const std::vector<ILiveGridPane *> &panes, const QPoint &global)
{
    for (ILiveGridPane *pane : panes) {
        CLiveViewDlg *p = static_cast<CLiveViewDlg *>(pane);
        if (p->isVisible() && p->rect().contains(p->mapFromGlobal(global)))
            return p;
    }
    return nullptr;
}

void CLiveViewDlg::RemoveCamera()
{
    // The number is kept because channelId is cleared before ForgetChannel needs it. A running
    // recording is stopped while the camera is still attached.
    const int channel = channelId;
    if (!m_pHost)
        UpdateChannelRow(channel, [](NvrChannelRow &row) { row.MViewIndex = 0; });
    if (m_bRecording)
        StopRecord();
    DetachCamera();
    channelId = 0;
    if (m_pHost)
        m_pHost->ForgetChannel(this, channel);
    else
        m_pOwner->ForgetChannel(this, channel);
    stopped = true;
    m_Title.clear();
    m_Ip.clear();
    // Also ends a talk and switches zoom off, through the toolbar's ResetState.
    ClearRecordState();
    m_bMuted = true;
    m_bAlarm = false;
    UpdateFrame();
    update();
}

// ---- recording, snapshot, listening -------------------------------------------------------------

std::wstring CLiveViewDlg::RecordDrive()
{
    CClientContext *c = Context();
    return QString::fromStdString(c ? LiveRecordRoot(c->currentRecordDrive) : ProgramLocation()).toStdWString();
}

// Returns the local path of the recording drive, or an empty string if it cannot be used. The text
// must begin with a letter and a colon: from "D:" plus anything after it, D is tested for writing
// and "D:" is mapped. Callers treat empty as a refusal.
std::wstring CLiveViewDlg::RecordRoot()
{
    const std::string drive = QString::fromStdWString(RecordDrive()).toStdString();
    if (drive.size() < 2 || drive[1] != ':' || !DriveIsWritable(drive[0]))
        return std::wstring();
    return Wide(DriveToLocalPath(drive.substr(0, 2)));
}

// Returns 0 once the tile has started the file, -1 if the pane has no camera or no usable folder,
// otherwise the tile's own error. m_bRecording is set only on success, and changing the button is
// left to the caller.
int CLiveViewDlg::StartRecord(bool openFolder)
{
    if (!m_bBound)
        return -1;
    CMainFrame &frame = m_pOwner->Frame();
    NvrChannelRow row = {};
    std::string url = EMPTY_STREAM_URL;
    // If the row cannot be read, recording goes on with the placeholder address.
    if (frame.LocalDB().DBGetNvrChannelByID(channelId, &row) == 0)
        url = BuildStreamUrl(frame.Databases(), frame.LocalDB(), row, 0, &frame.LiveEvents()).url;
    const std::wstring root = RecordRoot();
    time_t now = time(nullptr);
    struct tm day;
    localtime_r(&now, &day);
    // Refused before the camera starts a file it could not show: a folder
    // beyond what the camera's records hold.
    const std::wstring folder = root.empty() ? std::wstring()
                                             : LiveRecordFolder(root, m_Title.toStdWString(), channelId, day);
    if (folder.empty()) {
        ClientDebugPrint(1, "Live pane %d: no recording, its folder would be too long or the drive is not usable",
                         channelId);
        return -1;
    }
    // The tile gets the drive as RecordDrive names it; the mapped root above was needed only to
    // work out the folder.
    const int rc = m_pTile->Ctrl().StartSaveAvi(Wide(url).c_str(), RecordDrive().c_str(), 1, 1);
    if (rc != 0)
        return rc;
    m_bRecording = true;
    if (CClientContext *c = Context(); c && openFolder) {
        c->folderToOpen.Set(QString::fromStdWString(folder));
        m_pOwner->RequestShellOpen();
    }
    return 0;
}

// Leaves the button alone, and drops a pending restart so that a later storage report cannot start
// the recording again.
void CLiveViewDlg::StopRecord()
{
    m_pTile->Ctrl().StopSaveAvi(7);
    m_bRecording = false;
    m_bRestartRecord = false;
}

// Clears flags and resets the toolbar but does not stop the file, so a running recording needs
// StopRecord first.
void CLiveViewDlg::ClearRecordState()
{
    m_bRecording = false;
    m_bRestartRecord = false;
    m_pToolbar->ResetState();
}

// Follows the storage checks while a recording runs. STORAGE_MOVED only notes that a restart is
// due; the next STORAGE_ALLOWED then starts a new file on the current drive. STORAGE_ALLOWED
// without that note changes nothing.
void CLiveViewDlg::OnStorageState(int state)
{
    if (!m_bRecording)
        return;
    if (state == STORAGE_MOVED) {
        m_bRestartRecord = true;
        return;
    }
    if (state == STORAGE_ALLOWED && !m_bRestartRecord)
        return;
    m_bRestartRecord = false;
    // With no room StartRecord is not tried at all. The restart passes false so that no folder
    // window opens for something the user did not ask for.
    if (state == STORAGE_NO_ROOM || StartRecord(false) != 0) {
        m_bRecording = false;
        m_pToolbar->SetRecordingState(false);
    }
}

// Works out the folder before asking for the picture, so an unusable drive or folder ends in -1
// with nothing saved.
int CLiveViewDlg::Snapshot()
{
    if (!m_bBound)
        return -1;
    const std::wstring root = RecordRoot();
    const std::wstring folder = root.empty() ? std::wstring() : LiveSnapshotFolder(root, m_Title.toStdWString(), channelId);
    if (folder.empty())
        return -1;
    if (m_pTile->Ctrl().SaveImage(RecordDrive().c_str(), 1, 1, 1, 0) != 0)
        return -1;
    CClientContext *c = Context();
    // In full screen the picture is saved but its folder is not opened.
    if (c && !m_pOwner->IsFullScreen()) {
        c->folderToOpen.Set(QString::fromStdWString(folder));
        m_pOwner->RequestShellOpen();
    }
    return 0;
}

void CLiveViewDlg::StoreAudio(int on)
{
    UpdateChannelRow(channelId, [on](NvrChannelRow &row) { row.MAudio = on; });
}

// Keeps four places in agreement: the tile's sound, m_bMuted, the button and the stored MAudio.
// The toolbar reads m_bMuted and MAudio back later, so a change made in just one of them would
// make its next decision wrong.
void CLiveViewDlg::AudioOn()
{
    m_pTile->Ctrl().EnableAudio(1);
    m_bMuted = false;
    m_pToolbar->SetListening(true);
    StoreAudio(1);
}

void CLiveViewDlg::AudioOff()
{
    m_pTile->Ctrl().EnableAudio(0);
    m_bMuted = true;
    m_pToolbar->SetListening(false);
    StoreAudio(0);
}

void CLiveViewDlg::SyncAudioButton()
{
    m_pToolbar->SyncAudioState();
}

// ---- picture ---------------------------------------------------------------------------------------

int CLiveViewDlg::AspectMode() const
{
    return m_pTile->Ctrl().AspectMode();
}

// The menu uses 0 for resize, -1 for original size, 1 for 16:9 and 2 for 4:3. The mode is stored
// with the channel, so an empty pane changes its tile only.
void CLiveViewDlg::SetAspectMode(int mode)
{
    m_pTile->Ctrl().SetAspectMode(mode);
    m_pTile->update();
    if (channelId > 0)
        m_pOwner->Frame().LocalDB().DBModifyNvrChannelViewType(channelId, mode);
}

// Skipping an unchanged mode saves a repaint and a database write for each pane.
void CLiveViewDlg::SetStretchMode()
{
    if (AspectMode() != 0)
        SetAspectMode(0);
}

void CLiveViewDlg::SetNativeSizeMode()
{
    if (AspectMode() != -1)
        SetAspectMode(-1);
}

// Does not touch the button, because the toolbar calls this after changing its own state; ZoomOff
// is the one that updates both.
void CLiveViewDlg::SetDigitalZoom(bool on)
{
    m_bZoom = on;
    m_pTile->Ctrl().SetZoomActive(on ? 1 : 0);
}

// Changes nothing despite its name: it answers 1 when zoom is on and the point lies within the
// pane, otherwise 0.
int CLiveViewDlg::SetZoomPoint(const QPoint &global) const
{
    return m_bZoom && rect().contains(mapFromGlobal(global)) ? 1 : 0;
}

// Returns true only if the wheel turn really zoomed. It needs a camera, a decoded frame with a
// size, zoom switched on, a playing picture and the pointer on that picture.
bool CLiveViewDlg::ZoomByWheel(const QPoint &global, bool forward, QPoint *last)
{
    if (!HasCamera())
        return false;
    const SlotFrame &frame = m_pTile->Ctrl().CurrentFrame();
    const int fw = frame.width, fh = frame.height;
    if (fw <= 0 || fh <= 0)
        return false;
    // Comes before the zoom test, so turning the wheel over a pane with a picture selects it even
    // when zoom is off.
    SelectSelf();
    if (!SetZoomPoint(global))
        return false;
    const QPoint at = m_pTile->mapFromGlobal(global);
    // The tile's own picture rectangle, whatever its aspect mode.
    TileRect picture;
    GetDisplayRect(AspectMode(), m_pTile->width(), m_pTile->height(), fw, fh, &picture);
    // Right and bottom are exclusive: with left 0 and right 400, x = 399 is inside and x = 400 is
    // not. Bars around the picture therefore do not zoom.
    const bool inside = at.x() >= picture.left && at.x() < picture.right && at.y() >= picture.top &&
                        at.y() < picture.bottom;
    if (!inside || stopped)
        return false;
    // The zoom centre is sent only when the pointer has moved, so repeated turns at one spot keep
    // the same centre.
    if (at != *last) {
        *last = at;
        m_pTile->Ctrl().SetZoomPoint(at.x(), at.y(), m_pTile->width(), m_pTile->height());
    }
    CClientContext *c = Context();
    if (!c)
        return false;
    // The crop call takes no arguments, so the new centre and factor must both be in place before
    // it.
    c->dZoomFactor = LiveWheelZoom(c->dZoomFactor.load(), forward);
    m_pTile->Ctrl().ComputeZoomCrop();
    m_pTile->update();
    return true;
}

// ---- menu and full screen -----------------------------------------------------------------------------

LivePaneMenuInput CLiveViewDlg::MenuInput() const
{
    LivePaneMenuInput in;
    in.empty = IsEmpty();
    in.stopped = stopped;
    in.streamEnded = IsVideoFinished();
    in.aspectMode = AspectMode();
    in.muted = m_bMuted;
    CClientContext *c = Context();
    // Without a client context mute-all is reported as on.
    in.muteAll = c ? c->bMuteAll != 0 : true;
    in.fullScreen = m_pHost ? m_pHost->IsMaximised() : m_pOwner->IsFullScreen();
    in.extraScreen = m_pHost != nullptr;
    return in;
}

void FillPaneMenu(QMenu &menu, const std::vector<LivePaneMenuItem> &items)
{
    SetCtrlId(&menu, 157);
    for (const LivePaneMenuItem &item : items) {
        if (item.separatorBefore)
            menu.addSeparator();
        QAction *a = menu.addAction(QString::fromWCharArray(item.text));
        SetCtrlId(a, (unsigned)item.id);
        // The command id travels in the action's data, where ShowPopupMenu reads it after the
        // choice.
        a->setData(item.id);
        a->setEnabled(item.enabled);
        const bool checkable = item.radio || item.id == MENU_MUTE || item.id == MENU_MUTE_ALL;
        a->setCheckable(checkable);
        a->setChecked(item.checked);
    }
    CLanguage::TranslateMenu(&menu, L"LIVEPOPMENU", nullptr);
}

void CLiveViewDlg::BuildMenu(QMenu &menu) const
{
    FillPaneMenu(menu, LivePaneMenu(MenuInput()));
}

void CLiveViewDlg::RunMenuCommand(int command)
{
    CClientContext *c = Context();
    switch (command) {
    case MENU_PLAY:
        StartVideo();
        break;
    case MENU_STOP:
        StopVideo();
        break;
    case MENU_REMOVE:
        RemoveCamera();
        break;
    case MENU_ADD_CAMERA:
        if (m_pHost)
            m_pHost->AddCameraToView();
        break;
    case MENU_REMOVE_ALL:
        if (m_pHost)
            m_pHost->RemoveAllCameras();
        else
            m_pOwner->RemoveAllCameras();
        break;
    case MENU_16_9:
        SetAspectMode(1);
        break;
    case MENU_4_3:
        SetAspectMode(2);
        break;
    case MENU_ORIGINAL:
        SetAspectMode(-1);
        break;
    case MENU_RESIZE:
        SetAspectMode(0);
        break;
    case MENU_ORIGINAL_ALL:
        if (m_pHost)
            m_pHost->SetAllNativeAspect();
        else
            m_pOwner->SetAllNativeAspect();
        break;
    case MENU_RESIZE_ALL:
        if (m_pHost)
            m_pHost->SetAllStretch();
        else
            m_pOwner->SetAllStretch();
        break;
    case MENU_MUTE:
        // Uses the toolbar's own handler, so the menu entry and the button toggle sound by the
        // same rules.
        m_pToolbar->OnToolbarLiveAudio();
        m_pToolbar->update();
        break;
    case MENU_MUTE_ALL:
        if (!c)
            break;
        // The flag changes before the panes are told, because SyncAudioState reads it to set each
        // button.
        if (!c->bMuteAll) {
            c->bMuteAll = 1;
            if (m_pHost)
                m_pHost->SetAllAudio(false);
            else
                m_pOwner->SetAllAudio(false);
        } else {
            c->bMuteAll = 0;
            if (m_pHost)
                m_pHost->SetAllAudio(true);
            else
                m_pOwner->SetAllAudio(true);
        }
        break;
    case MENU_MUTE_OTHER:
        // bMuteOther is raised just for this change, so that SyncAudioState takes each button from
        // its pane's muted flag. This pane is then switched on if it was silent, and the flag goes
        // down again.
        if (c)
            c->bMuteOther = 1;
        if (m_pHost)
            m_pHost->ListenOnly(channelId);
        else
            m_pOwner->ListenOnly(channelId, true);
        if (m_bMuted)
            AudioOn();
        if (c)
            c->bMuteOther = 0;
        break;
    case MENU_EXIT_FULL_SCREEN:
        ExitFullScreen();
        break;
    case MENU_FULL_SCREEN:
        EnterFullScreen();
        break;
    default:
        break;
    }
}

void CLiveViewDlg::ShowPopupMenu(const QPoint &global)
{
    if (!LoggedIn())
        return;
    setFocus();
    SelectSelf();
    QMenu menu(this);
    BuildMenu(menu);
    // 0 stands for no choice, so closing the menu runs nothing; a command needs a nonzero id.
    int chosen = 0;
    if (g_MenuChooser) {
        chosen = g_MenuChooser(menu);
    } else if (QAction *a = menu.exec(global)) {
        chosen = a->data().toInt();
    }
    if (chosen)
        RunMenuCommand(chosen);
}

void CLiveViewDlg::SelectSelf()
{
    if (m_pHost)
        m_pHost->SelectPane(this);
    else
        m_pOwner->SelectPane(this);
}

void CLiveViewDlg::EnterFullScreen()
{
    // On a live screen full screen is the screen's maximised pane.
    if (m_pHost) {
        // ToggleMaximize works both ways, so without this test entering twice would leave the
        // maximised state.
        if (!m_pHost->IsMaximised())
            m_pHost->ToggleMaximize(this);
        return;
    }
    m_pOwner->EnterFullScreen();
    // keyPressEvent looks at this flag to decide whether Enter or Escape leaves full screen; the
    // focus set below lets the pane receive those keys.
    if (CClientContext *c = Context())
        c->bFullScreen = 1;
    setFocus();
}

void CLiveViewDlg::ExitFullScreen()
{
    // The host branch leaves bFullScreen untouched, just as it does on entering.
    if (m_pHost) {
        if (m_pHost->IsMaximised())
            m_pHost->ToggleMaximize(this);
        return;
    }
    m_pOwner->ExitFullScreen();
    if (CClientContext *c = Context())
        c->bFullScreen = 0;
}

void CLiveViewDlg::ToggleFullScreen()
{
    if (m_pHost ? m_pHost->IsMaximised() : m_pOwner->IsFullScreen())
        ExitFullScreen();
    else
        EnterFullScreen();
}

// ---- mouse and keys -------------------------------------------------------------------------------------

void CLiveViewDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !LoggedIn()) {
        event->accept();
        return;
    }
    setFocus();
    // Time and place of the press are kept for the release, which decides whether this was a click
    // or a drag.
    m_nPressMs = Now();
    m_PressPoint = event->globalPosition().toPoint();
    m_bDragArmed = true;
    SelectSelf();
    event->accept();
}

void CLiveViewDlg::mouseMoveEvent(QMouseEvent *event)
{
    // Movement before LIVE_DRAG_DELAY_MS has passed is ignored, so a slightly shaky click shows no
    // drag picture.
    if (!m_bDragArmed || Now() - m_nPressMs < LIVE_DRAG_DELAY_MS)
        return;
    if (!m_pDragImage) {
        m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pDragImage->setPixmap(QPixmap::fromImage(LiveDragPicture()));
        m_pDragImage->resize(32, 32);
    }
    // Puts the pointer eight pixels inside the picture: at (100, 100) the picture starts at (92,
    // 92).
    m_pDragImage->move(event->globalPosition().toPoint() - QPoint(8, 8));
    m_pDragImage->show();
}

// Can be called without a drag, since deleting null does nothing. Resetting the pointer makes the
// next drag create a new picture.
void CLiveViewDlg::EndDrag()
{
    delete m_pDragImage;
    m_pDragImage = nullptr;
}

void CLiveViewDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        ShowPopupMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    EndDrag();
    const bool armed = m_bDragArmed;
    m_bDragArmed = false;
    // Time alone decides, measured from the press: a quick click swaps nothing, while a long hold
    // passes both points on even if the mouse never moved. Qt sends the release to the pane that
    // was pressed, so the target is found from the global point.
    if (armed && Now() - m_nPressMs >= LIVE_DRAG_DELAY_MS)
        m_pHost ? m_pHost->SwapPanesAt(m_PressPoint, event->globalPosition().toPoint())
                : m_pOwner->SwapPanesAt(m_PressPoint, event->globalPosition().toPoint());
}

void CLiveViewDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With a full-screen window the camera goes there, the grid restored first.
    if (CFullScreenDlg *full = CFullScreenDlg::Current()) {
        // Toggling only when this pane is the maximised one restores the grid; in other cases it
        // would maximise the pane instead.
        if (m_pOwner->Grid().Maximised() && m_pOwner->Grid().Selected() == this)
            m_pOwner->ToggleMaximize(this);
        full->ShowCamera(channelId);
        return;
    }
    if (m_pHost)
        m_pHost->ToggleMaximize(this);
    else
        m_pOwner->ToggleMaximize(this);
}

void CLiveViewDlg::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // These keys are consumed even outside full screen, so they do not reach the parent widget;
    // other keys get Qt's default handling.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        cv_debug_print(key == Qt::Key_Escape ? "Esc Key Down\n" : "Return Key Down\n");
        CClientContext *c = Context();
        if (c && c->bFullScreen)
            ExitFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace clientui
