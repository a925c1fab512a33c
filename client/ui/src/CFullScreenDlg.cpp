/*
 * Shows one camera in a frameless window, with a painted title bar at the top and the video tile
 * filling the rest. ShowCamera gets the camera through the cameraOf hook, reads its name and
 * stream type from the databases and starts the video; CloseCamera undoes this and gives the
 * camera back through the released hook. Recording, snapshots and the full work area mode are
 * reached from a right-click menu and need a camera. In full work area mode the dialog hides the
 * other windows it is given and must show them again, on leaving the mode or on destruction.
 */
#include "CFullScreenDlg.h"

#include <time.h>

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "CClientContext.h"
#include "CLanguage.h"
#include "CLiveViewDlg.h"
#include "CMainFrame.h"
#include "CVideoTile.h"
#include "ClientDebugPrint.h"
#include "DBRecords.h"
#include "LivePaneRules.h"
#include "StreamUrls.h"
#include "UiCommon.h"
#include "cv_common.h"
#include "screens.h"

using namespace clientcore;

namespace clientui {

namespace {

// A QPointer, so Current turns null by itself once the dialog is destroyed. A second dialog takes
// the place of the first.
QPointer<CFullScreenDlg> g_Current;
// When set, stands in for menu.exec in ShowPopupMenu and returns the id of the command to run, or
// 0 for none.
std::function<int(QMenu &)> g_MenuChooser;

} // namespace

void CFullScreenDlg::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CFullScreenDlg *CFullScreenDlg::Current()
{
    return g_Current;
}

CFullScreenDlg::CFullScreenDlg(CMainFrame &frame, int renderMode, Hooks hooks)
    : m_Frame(frame), m_Hooks(std::move(hooks)), m_pTile(new CVideoTile(renderMode, nullptr, this))
{
    SetCtrlId(this, 380);
    SetCtrlId(m_pTile, IDC_FULL_SCREEN_TILE);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Qt no longer clears the background, so paintEvent and the tile must cover the whole window
    // between them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_Font = QFont("MS Scans Serif");
    m_Font.setPixelSize(25);
    setFont(m_Font);
    m_pTile->installEventFilter(this);
    g_Current = this;
}

CFullScreenDlg::~CFullScreenDlg()
{
    // Done while the tile and the hooks still exist: it stops a running recording and hands the
    // camera back.
    CloseCamera();
    if (m_bFullWorkArea)
        for (const QPointer<QWidget> &w : m_Hidden)
            if (w)
                w->show();
}

void CFullScreenDlg::Placed(bool)
{
    RepositionVideo();
}

void CFullScreenDlg::RepositionVideo()
{
    m_pTile->setGeometry(0, FULL_SCREEN_BAR_HEIGHT, width(), qMax(0, height() - FULL_SCREEN_BAR_HEIGHT));
}

void CFullScreenDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In full work area mode the tile is not kept below the bar, so a resize must not move it back
    // there.
    if (!m_bFullWorkArea)
        RepositionVideo();
}

void CFullScreenDlg::ShowCamera(int channelId)
{
    if (channelId <= 0 || channelId == m_nChannelId)
        return;
    // The old camera goes first. If the new one cannot be had, nothing is shown rather than the
    // old picture.
    CloseCamera();
    ITileCamera *camera = m_Hooks.cameraOf ? m_Hooks.cameraOf(channelId) : nullptr;
    if (!camera)
        return;
    m_pCamera = camera;
    m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, 1);
    NvrChannelRow channel = {};
    if (m_Frame.LocalDB().DBGetNvrChannelByID(channelId, &channel) != 0) {
        CloseCamera();
        return;
    }
    m_nChannelId = channelId;
    IpcDevInfo row = {};
    {
        // Held from looking up the handle until the row is read; the video starts only after it is
        // released.
        std::lock_guard<std::recursive_mutex> hold(m_Frame.Databases().Lock());
        CServerDatabases::Handle db = m_Frame.GetServerDB(channel.MNvrID, 0);
        if (!db || db->DBGetIpcByID(channel.MNvrIpcID, &row) != 0) {
            // A camera whose server database is not open is not shown.
            CloseCamera();
            return;
        }
    }
    // Kept for CloseCamera, which must stop the same stream type that was started here.
    m_nStreamType = row.MStreamType;
    m_Title = QString::fromUtf8(row.MIPCName);
    m_pTile->Ctrl().SetCameraName(row.MIPCName);
    m_pTile->Ctrl().SetHideStatusText(0);
    m_pTile->update();
    m_pTile->Ctrl().StartVideo(m_nStreamType, 1);
}

// May be called with no camera: then only the channel id is reset. A recording is stopped first,
// while the tile still has its camera.
void CFullScreenDlg::CloseCamera()
{
    if (m_bRecording)
        StopRecord();
    const int previous = m_nChannelId;
    ITileCamera *camera = m_pCamera;
    if (camera) {
        m_pTile->Ctrl().SetCameraName("");
        m_Title.clear();
        m_pTile->Ctrl().StopVideo(m_nStreamType, 1);
        m_pTile->Ctrl().DetachSharedCamera();
        m_pCamera = nullptr;
        m_pTile->update();
    }
    m_nChannelId = 0;
    // The hook comes last, when the tile is detached and the members are cleared, so its receiver
    // gets a camera this dialog no longer uses, and a call back into CloseCamera finds nothing
    // left to do.
    if (camera && m_Hooks.released)
        m_Hooks.released(previous, camera);
}

void CFullScreenDlg::ReleaseChannel(int channelId)
{
    if (channelId > 0 && channelId == m_nChannelId)
        CloseCamera();
}

int CFullScreenDlg::StartRecord()
{
    if (!m_pCamera)
        return -1;
    NvrChannelRow row = {};
    std::string url = EMPTY_STREAM_URL;
    if (m_Frame.LocalDB().DBGetNvrChannelByID(m_nChannelId, &row) == 0)
        url = BuildStreamUrl(m_Frame.Databases(), m_Frame.LocalDB(), row, 0, &m_Frame.LiveEvents()).url;
    const std::wstring root = CLiveViewDlg::RecordRoot();
    time_t now = time(nullptr);
    struct tm day;
    localtime_r(&now, &day);
    const QString name = m_Title;
    // The camera's name goes through the pane's folder rule; an over-long
    // folder is refused before any file is started.
    const std::wstring folder = root.empty() ? std::wstring()
                                             : LiveRecordFolder(root, name.toStdWString(), m_nChannelId, day);
    if (folder.empty()) {
        ClientDebugPrint(1, "Full screen %d: no recording, its folder would be too long or the drive is not usable",
                         m_nChannelId);
        return -1;
    }
    const std::wstring wideUrl = QString::fromStdString(url).toStdWString();
    if (m_pTile->Ctrl().StartSaveAvi(wideUrl.c_str(), CLiveViewDlg::RecordDrive().c_str(), 1, 1) != 0)
        return -1;
    // Set only after a successful start, since the menu's check mark and the next Record command,
    // start or stop, both go by this flag.
    m_bRecording = true;
    OpenFolder(folder);
    return 0;
}

void CFullScreenDlg::OpenFolder(const std::wstring &folder)
{
    // Not while the camera spans every monitor: the shell's window would
    // come up under it.
    CClientContext *c = CClientContext::Get();
    if (!c || m_bFullWorkArea)
        return;
    // Set before the hook is called, so that the hook finds the path already there.
    c->folderToOpen.Set(QString::fromStdWString(folder));
    if (m_Hooks.openFolder)
        m_Hooks.openFolder();
}

void CFullScreenDlg::StopRecord()
{
    m_pTile->Ctrl().StopSaveAvi(7);
    m_bRecording = false;
}

int CFullScreenDlg::Snapshot()
{
    if (!m_pCamera)
        return -1;
    const std::wstring root = CLiveViewDlg::RecordRoot();
    const QString name = m_Title;
    const std::wstring folder = root.empty() ? std::wstring() : LiveSnapshotFolder(root, name.toStdWString(), m_nChannelId);
    if (folder.empty())
        return -1;
    if (m_pTile->Ctrl().SaveImage(CLiveViewDlg::RecordDrive().c_str(), 1, 1, 1, 0) != 0)
        return -1;
    OpenFolder(folder);
    return 0;
}

void CFullScreenDlg::ToggleFullWorkArea()
{
    if (!m_bFullWorkArea) {
        // Set before the windows are placed: their resize events run resizeEvent, which would
        // otherwise put the tile back under the bar.
        m_bFullWorkArea = true;
        // Only what is shown now is hidden, and only that is shown again.
        m_Hidden.clear();
        if (m_Hooks.others)
            for (QWidget *w : m_Hooks.others())
                if (w && w != this && w->isVisible()) {
                    m_Hidden.emplace_back(w);
                    w->hide();
                }
        ShowWindowByFullScreen(this, false, MonitorIndex());
        ShowWindowByFullScreen(m_pTile, true, -1);
        m_pTile->Ctrl().SetFullScreen(1);
        return;
    }
    m_bFullWorkArea = false;
    // Undone in reverse: the tile first, then the dialog, then the hidden windows. RepositionVideo
    // follows once the dialog has its normal size again.
    ShowWindowByFullScreen(m_pTile, false, -1);
    ShowWindowByFullScreen(this, true, MonitorIndex());
    for (const QPointer<QWidget> &w : m_Hidden)
        if (w)
            w->show();
    m_Hidden.clear();
    RepositionVideo();
    m_pTile->Ctrl().SetFullScreen(0);
}

void CFullScreenDlg::RunMenuCommand(int command)
{
    if (!m_pCamera)
        return;
    switch (command) {
    case ID_FULL_SCREEN_CAPTURE:
        Snapshot();
        break;
    case ID_FULL_SCREEN_RECORD:
        if (m_bRecording)
            StopRecord();
        else
            StartRecord();
        break;
    case ID_FULL_SCREEN_WORK_AREA:
        ToggleFullWorkArea();
        break;
    default:
        break;
    }
}

void CFullScreenDlg::ShowPopupMenu(const QPoint &global)
{
    QMenu menu(this);
    SetCtrlId(&menu, 384);
    struct Item {
        int id;
        const char *text;
        bool checked;
    } items[] = {{ID_FULL_SCREEN_CAPTURE, "&Capture", false},
                 {ID_FULL_SCREEN_RECORD, "&Record", m_bRecording},
                 {ID_FULL_SCREEN_WORK_AREA, "&Full work area", m_bFullWorkArea}};
    for (const Item &i : items) {
        QAction *a = menu.addAction(i.text);
        SetCtrlId(a, (unsigned)i.id);
        a->setData(i.id);
        a->setEnabled(m_pCamera != nullptr);
        a->setCheckable(i.id != ID_FULL_SCREEN_CAPTURE);
        a->setChecked(i.checked);
    }
    CLanguage::TranslateMenu(&menu, L"FULLSCREENMENU", nullptr);
    int chosen = 0;
    if (g_MenuChooser)
        chosen = g_MenuChooser(menu);
    else if (QAction *a = menu.exec(global))
        chosen = a->data().toInt();
    // Stays 0 when the menu is dismissed, as exec then returns null.
    if (chosen)
        RunMenuCommand(chosen);
}

void CFullScreenDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_bFullWorkArea)
        p.fillRect(QRect(0, FULL_SCREEN_BAR_HEIGHT, width(), qMax(0, height() - 2 * FULL_SCREEN_BAR_HEIGHT)),
                   QColor(15, 15, 15));
    QLinearGradient bar(0, 0, 0, FULL_SCREEN_BAR_HEIGHT);
    bar.setColorAt(0, QColor(70, 74, 82));
    bar.setColorAt(1, QColor(27, 28, 32));
    p.fillRect(QRect(0, 0, width(), FULL_SCREEN_BAR_HEIGHT), bar);
    p.setFont(m_Font);
    p.setPen(QColor(0, 0, 255));
    // drawText takes the baseline, so the ascent is added to put the top of the text 3 pixels
    // down: with an ascent of 20 the baseline lies at 23.
    p.drawText(QPoint(10, 3 + QFontMetrics(m_Font).ascent()), Prompt(L"110001", L"Full Screen"));
}

void CFullScreenDlg::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Enter and Escape end here: they are logged and neither close the dialog nor reach
        // QWidget.
        cv_debug_print(key == Qt::Key_Escape ? "Esc Key Down\n" : "Return Key Down\n");
        return;
    }
    QWidget::keyPressEvent(event);
}

void CFullScreenDlg::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        ShowPopupMenu(event->globalPosition().toPoint());
}

bool CFullScreenDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pTile && event->type() == QEvent::MouseButtonRelease) {
        QMouseEvent *release = static_cast<QMouseEvent *>(event);
        if (release->button() == Qt::RightButton) {
            ShowPopupMenu(release->globalPosition().toPoint());
            // Consumed, so the release does not go on to the tile and from there to the dialog's
            // mouseReleaseEvent, which could open the menu a second time.
            return true;
        }
    }
    return false;
}

} // namespace clientui
