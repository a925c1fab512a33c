/*
 * Moves one canvas from map to map under a toolbar strip. Switching and reloading share one order:
 * pop-ups closed, zoom back to actual size, icon positions saved, icons removed, then picture and
 * icons loaded. The canvas holds the shown map's id and kind, and file paths, deletion and log
 * rows are worked out from these two. A loader compares servers' pictures with cache files in the
 * background; its answers come queued to the window's thread and change the canvas only if that
 * server's map is still shown. OnInitDialog makes the loader, so before it runs a server map comes
 * from the cache alone.
 */
#include "CMapViewDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include "CCameraIcon.h"
#include "CClientContext.h"
#include "CMainFrame.h"
#include "CMapEditDlg.h"
#include "CMapIconCamera.h"
#include "CMapLoader.h"
#include "CMapStatic.h"
#include "CMapToolbar.h"
#include "CameraManagers.h"
#include "ClientDebugPrint.h"
#include "MotionGridPreview.h"
#include "QmLogRow.h"
#include "RowList.h"
#include "StreamUrls.h"
#include "UserRights.h"
#include "WindowHelpers.h"

namespace clientui {

using namespace clientcore;

namespace {
const int kToolbarHeight = 20;
QString g_MapFolder;

// Called before pictures are loaded or deleted, since the folder may have gone meanwhile; mkpath
// also succeeds when it exists already. A failure is only logged and the caller goes on.
void MakeMapFolder()
{
    if (!QDir().mkpath(CMapViewDlg::MapFolder()))
        ClientDebugPrint(1, "Fail to Create Image File Path.");
}

// The live camera of a pop-up's channel, taken for as long as the pop-up
// lives (its child): made and opened when the live page has not, and let go
// after the pop-up's tile has left it.
class MapPopupCamera : public QObject {
public:
    MapPopupCamera() : m_Preview(LiveCameraManager()) {}
    CMotionGridPreview m_Preview;
    // Declared after m_Preview and so destroyed before it: the timer cannot fire on a preview that
    // is gone.
    QTimer m_ReadyPoll;

protected:
    // The pop-up hides once closed, its tile off the camera: the streams
    // opened here go then, not when the pop-up is deleted later.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because OpenMapPopup installs this filter on its CMapIconCamera and on
        // nothing else.
        auto *popup = static_cast<CMapIconCamera *>(watched);
        // A hide by itself is not enough: while the tile still has its camera the streams must
        // stay open.
        if (event->type() == QEvent::Hide && !popup->Camera()) {
            m_ReadyPoll.stop();
            m_Preview.Leave();
        }
        // False lets the pop-up handle the event itself.
        return false;
    }
};

// A camera icon's double click: the pop-up of the channel's live camera,
// 320 x 180, titled with the icon's caption, below the icon.
QWidget *OpenMapPopup(CMainFrame &frame, CCameraIcon *icon, const MapPopupRequest &request)
{
    auto *held = new MapPopupCamera;
    // Copied because the timer's slot below uses the channel after this function has returned and
    // the request may be gone.
    const NvrChannelRow channel = request.channel;
    auto url = [&frame, channel](int stream) {
        StreamUrl u = BuildStreamUrl(frame.Databases(), frame.LocalDB(), channel, stream, nullptr);
        return u.Empty() ? std::string() : u.url;
    };
    // Opened here, both streams: the tile plays the sub stream.
    ITileCamera *camera =
        held->m_Preview.Take(channel.MNvrChannelID, request.camera.MIPCName, request.camera.MIPCIP,
                             [url] { return url(0); }, frame.Context().bDirect3D.load(),
                             frame.Context().nSmoothMode.load(), [url] { return url(1); });
    CMapIconCamera *popup = CMapIconCamera::Open(frame.LocalDB(), frame.Context().bDirect3D.load(), icon,
                                                 request.caption, camera, channel.MNvrChannelID);
    // From here the pop-up owns the holder. Until now it had no parent, as the pop-up needs the
    // camera the holder takes first.
    held->setParent(popup);
    popup->installEventFilter(held);
    if (camera && !held->m_Preview.Ready()) {
        // The streams open on the preview's worker: the tile starts again then.
        held->m_ReadyPoll.setInterval(100);
        // The holder is the connection's context and a child of the pop-up, so the pop-up still
        // exists whenever this runs.
        QObject::connect(&held->m_ReadyPoll, &QTimer::timeout, held, [held, popup, camera, channel] {
            if (!held->m_Preview.Ready())
                return;
            // Stopped first, so the tile is given its camera again once and not every 100 ms.
            held->m_ReadyPoll.stop();
            popup->SetCameraInfo(camera, channel.MNvrChannelID);
        });
        held->m_ReadyPoll.start();
    }
    // The point (0, height) is the icon's lower left corner; mapToGlobal turns it into the screen
    // position a top-level window needs.
    popup->move(icon->mapToGlobal(QPoint(0, icon->height())));
    popup->show();
    return popup;
}

// Acts on the start of an alarm only; its end is ignored here. The cast gives null for a null or
// different widget, which is then skipped.
void AlarmMapPopup(QWidget *popup, int, bool on)
{
    if (auto *camera = qobject_cast<CMapIconCamera *>(popup); camera && on)
        camera->OnAlarmStart();
}
} // namespace

CMapViewDlg::CMapViewDlg(CMainFrame &frame, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_pCanvas(new CMapStatic(frame, this)), m_pToolbar(new CMapToolbar(this))
{
    // The maker keeps a reference to the frame, so the frame must outlive the canvas.
    m_pCanvas->SetPopupMaker(
        [&frame](CCameraIcon *icon, const MapPopupRequest &request) { return OpenMapPopup(frame, icon, request); },
        AlarmMapPopup);
}

// The loader goes first: its last answer must not reach a canvas that went.
CMapViewDlg::~CMapViewDlg()
{
    m_pLoader.reset();
}

bool CMapViewDlg::OnInitDialog(int firstGroupId)
{
    m_pToolbar->SetOwnerDlg(this);
    MakeMapFolder();
    // A second call keeps the loader it has, so Done is not connected twice and the servers are
    // not queued again.
    if (!m_pLoader) {
        m_pLoader = std::make_unique<CMapLoader>(
            [this](int serverId, MapDbEndpoint *out) { return ServerEndpoint(serverId, out); },
            MapFolder().toStdString());
        // Queued, so OnLoaderDone runs from this thread's event loop even when Done is emitted on
        // another thread. It is connected before the first Refresh so that no answer is missed.
        connect(m_pLoader.get(), &CMapLoader::Done, this, &CMapViewDlg::OnLoaderDone, Qt::QueuedConnection);
        // Every server with a database connection now.
        RowList list;
        m_Frame.LocalDB().DBGetAllNvrInfo(list.list);
        for (const NvrRow &row : list.Rows<NvrRow>())
            if (m_Frame.GetServerDB(row.MNvrID, 0))
                m_pLoader->Refresh(row.MNvrID);
    }
    PositionControls();
    if (firstGroupId < 0)
        return false;
    ShowGroupMap(firstGroupId);
    return true;
}

void CMapViewDlg::PositionControls()
{
    m_pToolbar->setGeometry(0, 0, width(), kToolbarHeight);
    // At a window height of 300 the canvas starts at y 20 and is 280 high; at a height of 15 the
    // difference is -5 and qMax makes it 0.
    m_pCanvas->setGeometry(0, kToolbarHeight, width(), qMax(0, height() - kToolbarHeight));
}

void CMapViewDlg::resizeEvent(QResizeEvent *)
{
    PositionControls();
}

void CMapViewDlg::ShowMap(bool groupMap, int id)
{
    CMapStatic &c = *m_pCanvas;
    c.CloseIconPopups();
    c.ZoomActualSize();
    // Positions are saved while the old icons and the old map id are still in place; after either
    // has changed they would be lost or filed under the wrong map.
    c.SaveIconPositions();
    c.RemoveAllIcons();
    c.ClearImage(1);
    c.ResetView();
    // Id and kind are set before the icon loads below, which take no argument and read the map
    // from the canvas.
    c.m_nMapID = id;
    c.m_bGroupMap = groupMap ? 1 : 0;
    MakeMapFolder();
    c.LoadMapImage(groupMap ? GroupMapPath(id) : ServerMapPath(id));
    c.ReloadImage();
    if (groupMap)
        c.LoadServerIcons();
    else
        c.LoadCameraIcons();
}

void CMapViewDlg::ShowGroupMap(int groupId)
{
    ShowMap(true, groupId);
}

void CMapViewDlg::ShowServerMap(int serverId)
{
    CMapStatic &c = *m_pCanvas;
    // The kind is compared too, because a group and a server can have the same id: server 3 must
    // still load while group 3 is shown.
    if (!c.m_bGroupMap && c.m_nMapID == serverId)
        return;
    // The cached picture at once; the loader then compares it with the
    // server's and brings a newer one.
    ShowMap(false, serverId);
    if (m_pLoader)
        m_pLoader->Refresh(serverId);
}

void CMapViewDlg::OnLoaderDone(int serverId, int result, const QString &path)
{
    const MapFetch fetch = static_cast<MapFetch>(result);
    CMapStatic &c = *m_pCanvas;
    // The user may have selected another map since the request. The path is compared as well,
    // since the cache name follows the server's address and port, which can change while the
    // answer is under way.
    if ((fetch == MapFetch::Fetched || fetch == MapFetch::Removed) && !c.m_bGroupMap && c.m_nMapID == serverId &&
        path == ServerMapPath(serverId)) {
        c.LoadMapImage(path);
        c.ReloadImage();
    }
    // Emitted for each answer, also for maps not shown, and after the reload so that listeners
    // find the new picture on the canvas.
    emit MapPictureChecked(serverId, result);
}

bool CMapViewDlg::PicturesIdle() const
{
    return !m_pLoader || m_pLoader->Idle();
}

QRect CMapViewDlg::GetMapRect() const
{
    return QRect(m_pCanvas->mapToGlobal(QPoint(0, 0)), m_pCanvas->size());
}

void CMapViewDlg::RemoveCameraIcon(int ipcId)
{
    m_pCanvas->CloseIconPopups();
    m_pCanvas->RemoveCameraIcon(ipcId);
}

void CMapViewDlg::SetCameraAlarm(int channelId, int state)
{
    m_pCanvas->SetCameraAlarm(channelId, state);
}

void CMapViewDlg::EditMap()
{
    if (!CheckCmsUserRight(this))
        return;
    CMapEditDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        ReloadMap();
}

int CMapViewDlg::DeleteMap()
{
    if (!CheckCmsUserRight(this))
        return 0;
    CMapStatic &c = *m_pCanvas;
    if (!c.HasImage()) {
        ShowPromptBox(this, L"500002", L"No Maps.", nullptr, nullptr, BOX_OK);
        return 0;
    }
    if (ShowPromptBox(this, L"500003", L"Are you sure to delete the map?", nullptr, nullptr, BOX_YES_NO) !=
        BOX_ANSWER_YES)
        return 0;
    // The server's picture goes first; when it stays, so do the cache and the
    // picture shown.
    if (!c.m_bGroupMap && c.Positions().ClearServerPicture(c.m_nMapID) != 0) {
        ShowPromptBox(this, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
        return 0;
    }
    // A group map comes straight here, having no copy on a server to clear first.
    c.ClearImage(1);
    MakeMapFolder();
    const QString path = CurrentMapPath();
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
    update();
    return 1;
}

// Unlike ShowMap it keeps the map's id and kind and does not reset the view. Positions are saved
// before the icons are read again, so a moved icon comes back where it was left.
int CMapViewDlg::ReloadMap()
{
    CMapStatic &c = *m_pCanvas;
    MakeMapFolder();
    c.CloseIconPopups();
    c.ZoomActualSize();
    c.SaveIconPositions();
    c.RemoveAllIcons();
    c.LoadMapImage(CurrentMapPath());
    c.ReloadImage();
    if (c.m_bGroupMap)
        c.LoadServerIcons();
    else
        c.LoadCameraIcons();
    return 1;
}

void CMapViewDlg::ZoomIn()
{
    m_pCanvas->ZoomIn();
}

void CMapViewDlg::ZoomOut()
{
    m_pCanvas->ZoomOut();
}

void CMapViewDlg::ZoomActualSize()
{
    m_pCanvas->ZoomActualSize();
}

int CMapViewDlg::DeleteSelectedIcon()
{
    if (!CheckCmsUserRight(this))
        return 0;
    return m_pCanvas->DeleteSelectedIcon();
}

void CMapViewDlg::LogMapChange(int function)
{
    CClientContext *context = CClientContext::Get();
    if (!context)
        return;
    CMapStatic &c = *m_pCanvas;
    // Stays empty when the group's or server's row cannot be read; the log row is written all the
    // same.
    std::string detail;
    if (c.m_bGroupMap) {
        NvrGroupRow group = {};
        if (m_Frame.LocalDB().DBGetGroupByID(c.m_nMapID, &group) == 0)
            detail = group.MNvrGroupName;
    } else {
        NvrRow server = {};
        if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(c.m_nMapID, &server) == 0)
            detail = server.MNvrName;
    }
    context->QmLog().WriteLog(LOG_TYPE_OPERATION, function, c.m_bGroupMap ? LOG_OBJ_GROUP : LOG_OBJ_SERVER,
                              detail.c_str());
}

QString CMapViewDlg::MapFolder()
{
    return g_MapFolder.isEmpty() ? QCoreApplication::applicationDirPath() + "/Image" : g_MapFolder;
}

void CMapViewDlg::SetMapFolder(const QString &folder)
{
    g_MapFolder = folder;
}

QString CMapViewDlg::GroupMapPath(int groupId)
{
    // Group 7 gives map7.bmp in the map folder.
    return QString("%1/map%2.bmp").arg(MapFolder()).arg(groupId);
}

QString CMapViewDlg::ServerMapPath(int serverId)
{
    // Looked up on each call, so a server whose address or port was edited gets another cache file
    // from then on.
    NvrRow row = {};
    if (m_Frame.LocalDB().DBGetNvrInfoByNvrID(serverId, &row) != 0)
        return QString();
    return MapFolder() + "/" + QString::fromStdString(MapCacheFileName(row.MNvrIP, row.MSqlPort));
}

QString CMapViewDlg::CurrentMapPath()
{
    const CMapStatic &c = *m_pCanvas;
    if (c.m_nMapID < 0)
        return QString();
    return c.m_bGroupMap ? GroupMapPath(c.m_nMapID) : ServerMapPath(c.m_nMapID);
}

bool CMapViewDlg::ServerEndpoint(int serverId, MapDbEndpoint *out)
{
    CServerDatabases &table = m_Frame.Databases();
    // Held until host and port are copied, so the slot cannot change between finding the
    // connection and reading it. On false, out is left untouched.
    std::lock_guard<std::recursive_mutex> hold(table.Lock());
    CServerDatabases::Handle db = table.GetServerDB(serverId, 0);
    if (!db || !db->Host()[0])
        return false;
    out->host = db->Host();
    out->port = db->Port();
    // One account from the settings serves for all servers; only host and port differ.
    out->user = m_Frame.DBSettings().serverUser;
    out->password = m_Frame.DBSettings().serverPassword;
    return true;
}

} // namespace clientui
