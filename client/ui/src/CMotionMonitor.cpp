/*
 * Shows cameras with motion alarms in a grid of tiles inside a frameless window. m_Screen keeps
 * track of which channel sits in which tile; the window gives it the current time and does the
 * work on the widgets in ShowChannel, StopChannel and LayTile. Alarms and removals come in as
 * CLiveEvents signals, go to m_Screen, and are followed by Reschedule, which sets the one timer to
 * the next due moment. Other code learns of layout changes through the arranged signal. Closing
 * stops the tiles and makes later alarms have no effect.
 */
#include "CMotionMonitor.h"

#include <string.h>

#include <chrono>
#include <mutex>

#include <QCloseEvent>
#include <QPainter>

#include "CAlarmView.h"
#include "CAlarmViewBar.h"
#include "CLiveEvents.h"
#include "CMainFrame.h"
#include "CMySQLConfig.h"
#include "CameraManagers.h"
#include "CamlinkTileCamera.h"
#include "IpCameraManager.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

namespace {

// A steady clock does not jump when the system time is changed, so due times stay comparable with
// Now().
qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CMotionMonitor::CMotionMonitor(CMainFrame &frame, int renderMode, std::function<qint64()> clock)
    : m_Frame(frame), m_Clock(clock ? std::move(clock) : MonotonicMs), m_Screen(*this)
{
    SetCtrlId(this, 379);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The tiles and the bar are made before m_Screen opens or arranges, because ShowChannel,
    // StopChannel and LayTile use m_Views[tile] without a null check.
    for (int i = 0; i < ALARM_TILE_COUNT; i++)
        m_Views[i] = new CAlarmView(this, i, renderMode);
    m_pBar = new CAlarmViewBar(this);
    m_pBar->show();
    // Each run is a single shot; Tick calls Reschedule to start the next one if anything is still
    // due.
    m_Timer.setSingleShot(true);
    connect(&m_Timer, &QTimer::timeout, this, &CMotionMonitor::Tick);

    // A stored count of 0 or less (or no row) starts the automatic mode,
    // as its button does, and stores 0.
    if (m_Screen.Open(ReadAlarmViewNum(m_Frame.LocalDB()), Now()))
        StoreAlarmViewNum(m_Frame.LocalDB(), 0);
    m_pBar->ShowCountButtons(!m_Screen.Automatic());
    Reschedule();

    CLiveEvents &events = m_Frame.LiveEvents();
    connect(&events, &CLiveEvents::motionAlarm, this, &CMotionMonitor::OnMotionAlarm);
    connect(&events, &CLiveEvents::removePendingAlarm, this, &CMotionMonitor::RemovePendingAlarm);
    // Sent on this thread right before the camera object goes.
    connect(&events, &CLiveEvents::channelRemoving, this, &CMotionMonitor::RemoveChannel, Qt::DirectConnection);
    // Without the live page's workers the removal is only announced.
    connect(&events, &CLiveEvents::liveRemoveDevice, this, [this](int kind, int id) {
        // Other kinds are ignored; for kind 1 the id is passed on as a channel id.
        if (kind == 1)
            RemoveChannel(id);
    });
    m_Frame.Context().dialogs.Register(DialogSlot::AlarmScreen, this);
}

CMotionMonitor::~CMotionMonitor()
{
    m_Frame.Context().dialogs.Unregister(DialogSlot::AlarmScreen, this);
    m_Timer.stop();
    // The child views still exist here, since the QWidget base deletes them only after this body,
    // so StopChannel can still reach them.
    m_Screen.StopAll();
}

qint64 CMotionMonitor::Now() const
{
    return m_Clock();
}

void CMotionMonitor::Placed(bool)
{
    ArrangeAlarmViews();
}

void CMotionMonitor::ArrangeAlarmViews()
{
    m_pBar->setGeometry(0, 0, width(), ALARM_BAR_HEIGHT);
    m_pBar->LayoutButtons();
    m_Screen.Arrange(width(), height(), Now());
    Reschedule();
    // Emitted on every arrangement, even with an unchanged count, unlike in OnMotionAlarm and
    // Tick.
    emit arranged(m_Screen.LayoutCount());
}

void CMotionMonitor::OnMotionAlarm(int channelId)
{
    // After closeEvent an alarm must not start a camera in a tile that has already been stopped.
    if (m_bClosed)
        return;
    const int before = m_Screen.LayoutCount();
    m_Screen.OnMotionAlarm(channelId, Now());
    Reschedule();
    if (m_Screen.LayoutCount() != before)
        emit arranged(m_Screen.LayoutCount());
}

void CMotionMonitor::RemovePendingAlarm(int channelId)
{
    m_Screen.RemovePendingAlarm(channelId);
}

void CMotionMonitor::RemoveChannel(int channelId)
{
    m_Screen.RemoveChannel(channelId, Now());
    // The tiles were given the adapter as a raw pointer, so it may go only once no tile shows the
    // channel.
    if (!Shows(channelId))
        m_Adapters.erase(channelId);
    Reschedule();
}

void CMotionMonitor::Tick()
{
    const int before = m_Screen.LayoutCount();
    m_Screen.Tick(Now());
    Reschedule();
    if (m_Screen.LayoutCount() != before)
        emit arranged(m_Screen.LayoutCount());
}

void CMotionMonitor::Reschedule()
{
    const int64_t due = m_Screen.NextDueMs();
    // A negative due time means nothing is pending. Otherwise the wait is the remaining time,
    // never below 0: due 5000 at 4200 waits 800 ms, and due 5000 at 5100 fires on the next pass of
    // the event loop.
    if (due < 0) {
        m_Timer.stop();
        return;
    }
    m_Timer.start(int(std::max<int64_t>(0, due - Now())));
}

void CMotionMonitor::SetViewCount(int count)
{
    // The count is set before the arrangement, so the cells are laid out for the new number.
    // Storing it lets the next start open with the same count.
    m_Screen.SetFixedCount(count, Now());
    ArrangeAlarmViews();
    StoreAlarmViewNum(m_Frame.LocalDB(), count);
}

void CMotionMonitor::ToggleAutomatic()
{
    // The mode flips first, so the arrangement and the bar both read the new one. The count
    // buttons show only outside the automatic mode.
    m_Screen.SetAutomatic(!m_Screen.Automatic(), Now());
    ArrangeAlarmViews();
    m_pBar->ShowCountButtons(!m_Screen.Automatic());
    // Either way 0: the next start is in the automatic mode again.
    StoreAlarmViewNum(m_Frame.LocalDB(), 0);
}

void CMotionMonitor::RunTileCommand(int tile, int command)
{
    if (tile < 0 || tile >= ALARM_TILE_COUNT)
        return;
    switch (command) {
    case ALARM_MENU_LOCK:
        m_Screen.Lock(tile);
        break;
    case ALARM_MENU_UNLOCK:
        m_Screen.Unlock(tile, Now());
        break;
    case ALARM_MENU_FULL_SCREEN:
        // Needs both a handler and an occupied tile; a channelId of 0 or less is not passed on.
        if (m_FullScreenShow && m_Screen.Tile(tile).channelId > 0)
            m_FullScreenShow(m_Screen.Tile(tile).channelId);
        break;
    default:
        break;
    }
    // A lock or unlock can change what is due next, so the timer is set again.
    Reschedule();
}

void CMotionMonitor::SetCameraSource(std::function<ITileCamera *(int)> source)
{
    m_CameraSource = std::move(source);
}

bool CMotionMonitor::Shows(int channelId) const
{
    for (int t = 0; t < ALARM_TILE_COUNT; t++)
        if (m_Screen.Tile(t).channelId == channelId)
            return true;
    return false;
}

ITileCamera *CMotionMonitor::CameraOf(int channelId)
{
    // A source set through SetCameraSource replaces both the camera manager and the adapter cache.
    if (m_CameraSource)
        return m_CameraSource(channelId);
    camlink::CIpCameraManager *manager = LiveCameraManager();
    camlink::CIpCamera *camera = manager ? manager->GetIpCamera(channelId) : nullptr;
    auto found = m_Adapters.find(channelId);
    // An adapter is reused only while it wraps the very object the manager returns now. If the
    // channel has got a new camera object, the old adapter is dropped and another is made.
    if (found != m_Adapters.end() && found->second->Camera() == camera)
        return found->second.get();
    // No tile views the old object (it is asked for when a tile is free).
    m_Adapters.erase(channelId);
    if (!camera)
        return nullptr;
    auto adapter = std::make_unique<CamlinkTileCamera>(camera);
    ITileCamera *out = adapter.get();
    m_Adapters[channelId] = std::move(adapter);
    return out;
}

bool CMotionMonitor::ShowChannel(int tile, int channelId, bool fresh)
{
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &channel) != 0)
        return false;
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    bool known = false;
    {
        // Only while the server is connected.
        std::lock_guard<std::recursive_mutex> hold(m_Frame.Databases().Lock());
        // The inner scope releases the handle and the lock before the camera is looked up and
        // shown.
        CServerDatabases::Handle db = m_Frame.GetServerDB(channel.MNvrID, 1);
        if (!db)
            return false;
        known = db->DBGetIpcByID(channel.MNvrIpcID, &camera) == 0;
    }
    ITileCamera *source = CameraOf(channelId);
    if (!source)
        return false;
    // The channel's own name stands in when the camera row cannot be read. A fresh alarm from a
    // known camera "Gate" is titled "Motion:Gate" and uses MStreamType; a waiting one is titled
    // "Gate" and uses 2, as does a fresh one without a camera row.
    const QString name = QString::fromUtf8(known ? camera.MIPCName : channel.MNvrIpcName);
    // A fresh alarm in the camera's own stream type, a waiting one in the
    // stream that suits the tile's width.
    m_Views[tile]->ShowCamera(source, fresh ? "Motion:" + name : name, fresh && known ? camera.MStreamType : 2);
    return m_Views[tile]->HasCamera();
}

void CMotionMonitor::StopChannel(int tile, int channelId)
{
    // The tile lets go of the camera before the signal, so receivers find it released.
    m_Views[tile]->StopCamera();
    emit m_Frame.LiveEvents().alarmTileStopped(channelId);
}

void CMotionMonitor::LayTile(int tile, bool shown, const TileRect &cell, bool move)
{
    CAlarmView *view = m_Views[tile];
    // Without move only the visibility changes. With it, the geometry is set before the view is
    // shown, so it does not appear at its old place first.
    if (move) {
        view->setGeometry(cell.left, cell.top, cell.Width(), cell.Height());
        view->ResizeCameraCtrl();
    }
    view->setVisible(shown);
}

void CMotionMonitor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // WA_OpaquePaintEvent keeps Qt from erasing the background, so the whole area must be filled
    // here.
    p.fillRect(rect(), QColor(ALARM_SCREEN_RGB));
}

void CMotionMonitor::resizeEvent(QResizeEvent *event)
{
    CExtraScreenWindow::resizeEvent(event);
    // A size that comes after the layout (the window system's answer to
    // the placing) fits the cells again; only a layout ends alarms.
    m_pBar->setGeometry(0, 0, width(), ALARM_BAR_HEIGHT);
    m_pBar->LayoutButtons();
    m_Screen.Resize(width(), height());
}

void CMotionMonitor::closeEvent(QCloseEvent *event)
{
    // The tiles let their cameras go before the window does.
    m_bClosed = true;
    m_Timer.stop();
    m_Screen.StopAll();
    m_Frame.Context().dialogs.Unregister(DialogSlot::AlarmScreen, this);
    CExtraScreenWindow::closeEvent(event);
}

} // namespace clientui
