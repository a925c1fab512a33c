/*
 * Shows one map picture and keeps the icons on it in step. The view is a zoom level, a committed
 * offset and the offset of a running drag; panning, zooming and resizing end in PlaceIcons, which
 * works out window positions from the icons' picture places. A drop or a move goes the other way,
 * from window to picture pixels, and StorePlace writes the result, leaving m_bNew set on failure
 * so that SaveIconPositions can try again. m_nMapID and m_bGroupMap must be set before icons are
 * loaded or dropped, as they choose the rows and the database calls. Lock state and client
 * authority are read from the shared CClientContext.
 */
#include "CMapStatic.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "CCameraIcon.h"
#include "CClientContext.h"
#include "CLanguage.h"
#include "CMainFrame.h"
#include "ClientDebugPrint.h"
#include "CmsUsers.h"
#include "MapGeometry.h"
#include "MapPictures.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

namespace clientui {

using namespace clientcore;

namespace {

std::function<int(QMenu &)> g_MenuChooser;

// Without a context the authority is the restricted one, so code running before the context exists
// gets no wider rights.
int CmsAuthority()
{
    CClientContext *context = CClientContext::Get();
    return context ? context->nCmsUserAuthority.load() : CMS_AUTHORITY_RESTRICTED;
}

// Only the value 1 counts as locked; without a context the maps count as unlocked.
bool MapsLocked()
{
    CClientContext *context = CClientContext::Get();
    return context && context->bMapLocked.load() == 1;
}

void ShowWriteFailure(QWidget *parent)
{
    ShowPromptBox(parent, L"680009", L"Fail!", nullptr, nullptr, BOX_OK);
}

} // namespace

// An empty function brings the real menu back, since LockMenu tests the chooser before using it.
void CMapStatic::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CMapStatic::CMapStatic(CMySQLConfig &local, CMapPositions::ServerDBOf serverDb, QWidget *parent)
    : QWidget(parent), m_Positions(local, std::move(serverDb))
{
    // Qt no longer erases the background with this attribute, so paintEvent has to fill the whole
    // window on every path.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

// The lambda keeps a reference to the frame, which must therefore outlive the canvas.
CMapStatic::CMapStatic(CMainFrame &frame, QWidget *parent)
    : CMapStatic(frame.LocalDB(), [&frame](int serverId, int online) { return frame.GetServerDB(serverId, online); },
                 parent)
{
}

// Saving comes first because it walks the icon list that RemoveAllIcons empties. The icons are
// child widgets, but are deleted here while m_Positions and the list still exist; QWidget's own
// destructor would reach them only after those members are gone.
CMapStatic::~CMapStatic()
{
    SaveIconPositions();
    RemoveAllIcons();
}

void CMapStatic::SetPopupMaker(MapPopupMaker maker, MapPopupAlarm alarm)
{
    m_PopupMaker = std::move(maker);
    m_PopupAlarm = std::move(alarm);
}

double CMapStatic::Zoom() const
{
    return MapZoomFactor(m_nZoomLevel);
}

// Without a picture the size is Qt's invalid one (-1 by -1), so callers test HasImage first.
QSize CMapStatic::ZoomedSize() const
{
    if (!m_pDib)
        return QSize();
    return QSize(MapZoomedLength(m_pDib->GetWidth(), Zoom()), MapZoomedLength(m_pDib->GetHeight(), Zoom()));
}

void CMapStatic::ResetView()
{
    m_nZoomLevel = 0;
    m_ptDragDelta = m_ptOffset = m_ptDown = QPoint();
    PlaceIcons();
}

// An empty path changes nothing and returns 0. Any other path is remembered even when decoding
// fails, which lets ReloadImage try it again. A failed load drops the old picture, so the canvas
// goes dark instead of showing the wrong map. Zoom and committed offset stay; only a running drag
// is dropped.
int CMapStatic::LoadMapImage(const QString &path)
{
    if (path.isEmpty())
        return 0;
    m_szImagePath = path;
    auto dib = std::make_unique<CDib>();
    QString why;
    int loaded = LoadMapPicture(path, dib.get(), &why);
    if (loaded) {
        m_pDib = std::move(dib);
    } else {
        ClientDebugPrint(1, "Load Image Failed. (%s)", why.toUtf8().constData());
        m_pDib.reset();
    }
    m_ptDragDelta = QPoint();
    update();
    return loaded;
}

int CMapStatic::HasImage() const
{
    return m_pDib && m_pDib->GetWidth() > 0 ? 1 : 0;
}

// With keep 0 a server map's stored picture is cleared too; for a group map or id 0 only the
// screen changes. The icons and the remembered path stay.
void CMapStatic::ClearImage(int keep)
{
    m_pDib.reset();
    if (keep == 0 && !m_bGroupMap && m_nMapID != 0)
        m_Positions.ClearServerPicture(m_nMapID);
    update();
}

void CMapStatic::ReloadImage()
{
    // The file may have changed (a new picture stored, a cache refreshed); it
    // is decoded again and shown at the zoom as it stands.
    if (!LoadMapImage(m_szImagePath))
        ClientDebugPrint(1, "Load:%s Fail.", m_szImagePath.toUtf8().constData());
    PlaceIcons();
}

// The old zoom must be read before the level changes, because Zoom() is derived from the level.
// Going from a zoom of 1.0 to 2.0 gives a factor of 2, by which the committed offset is scaled. A
// drag under way is dropped, not committed.
void CMapStatic::Step(int levels)
{
    const double before = Zoom();
    m_nZoomLevel += levels;
    const double factor = Zoom() / before;
    m_ptOffset = QPoint(MapScaleOffset(m_ptOffset.x(), factor), MapScaleOffset(m_ptOffset.y(), factor));
    m_ptDragDelta = QPoint();
    PlaceIcons();
    update();
}

void CMapStatic::ZoomIn()
{
    if (HasImage() && MapMayZoomIn(m_nZoomLevel))
        Step(1);
}

void CMapStatic::ZoomOut()
{
    if (HasImage() && MapMayZoomOut(m_nZoomLevel))
        Step(-1);
}

// Steps back by the whole level at once: from level 3 it steps -3, from -2 it steps +2. Unlike
// ResetView it scales the offset and does not zero it.
void CMapStatic::ZoomActualSize()
{
    if (HasImage() && m_nZoomLevel != 0)
        Step(-m_nZoomLevel);
}

void CMapStatic::PlaceIcons()
{
    const QPoint offset = Offset();
    for (CCameraIcon *icon : m_IconList)
        icon->move(MapPictureToClient(icon->Place(), Zoom(), offset));
    update();
}

// The new icon is a child of the canvas and is also listed in m_IconList; code that deletes an
// icon must take it off the list as well. isNew 1 marks a place not yet written.
CCameraIcon *CMapStatic::AddIcon(const MapIconRow &row, QPoint place, int isNew)
{
    const QPoint at = MapPictureToClient(place, Zoom(), Offset());
    CCameraIcon *icon = new CCameraIcon(QString::fromStdString(row.address),
                                        QRect(at, QSize(MAP_ICON_WIDTH, MAP_ICON_HEIGHT)), row.kind, this);
    icon->SetCaption(QString::fromStdString(row.caption));
    icon->SetPlace(place);
    icon->m_nID = row.id;
    icon->m_nParentID = row.parentId;
    icon->m_bNew = isNew;
    m_IconList.append(icon);
    return icon;
}

// Appends to the list without emptying it, so loading twice without RemoveAllIcons between would
// show each row twice. Loaded icons are not new, so SaveIconPositions leaves them alone.
void CMapStatic::LoadCameraIcons()
{
    std::vector<MapIconRow> rows;
    m_Positions.LoadCameraIcons(m_nMapID, &rows);
    for (const MapIconRow &row : rows)
        AddIcon(row, QPoint(row.x, row.y), 0);
}

void CMapStatic::LoadServerIcons()
{
    std::vector<MapIconRow> rows;
    m_Positions.LoadServerIcons(m_nMapID, &rows);
    for (const MapIconRow &row : rows)
        AddIcon(row, QPoint(row.x, row.y), 0);
}

// Kind 0 is a server icon, stored under its group; any other kind is a camera, stored under its
// server. The flag is set again on failure, so an icon that was stored before and then moved is
// retried too.
int CMapStatic::StorePlace(CCameraIcon *icon)
{
    const QPoint p = icon->Place();
    int rc = icon->Kind() == 0 ? m_Positions.StoreServer(icon->m_nParentID, icon->m_nID, p.x(), p.y())
                               : m_Positions.StoreCamera(icon->m_nParentID, icon->m_nID, p.x(), p.y());
    icon->m_bNew = rc == 0 ? 0 : 1;
    return rc;
}

// An item already on the map has its icon moved, so an id never gets a second icon by dropping.
// The point is clamped in window pixels first and then converted; moving the icon to the position
// computed back from its place puts it exactly where PlaceIcons would. A failed write leaves the
// icon on the map, marked as new.
void CMapStatic::DropIcon(const MapIconRow &row, int screenX, int screenY)
{
    const QPoint client = MapClampIcon(mapFromGlobal(QPoint(screenX, screenY)), size());
    const QPoint place = MapClientToPicture(client, Zoom(), Offset());
    CCameraIcon *icon = FindIcon(row.id);
    if (icon) {
        icon->SetPlace(place);
        icon->move(MapPictureToClient(place, Zoom(), Offset()));
    } else {
        icon = AddIcon(row, place, 1);
    }
    if (StorePlace(icon) != 0)
        ShowWriteFailure(this);
    update();
}

// Only a server map takes cameras. A camera that CameraForDrop turns down is ignored without a
// message.
void CMapStatic::DropCamera(const NvrChannelRow &channel, int screenX, int screenY)
{
    MapIconRow row;
    if (m_bGroupMap || !m_Positions.CameraForDrop(m_nMapID, channel, &row))
        return;
    DropIcon(row, screenX, screenY);
}

void CMapStatic::DropServer(int serverId, int screenX, int screenY)
{
    MapIconRow row;
    if (!m_bGroupMap || !m_Positions.ServerForDrop(m_nMapID, serverId, &row))
        return;
    DropIcon(row, screenX, screenY);
}

// A retry that fails again shows no message, as this also runs from the destructor; the icon just
// stays marked.
void CMapStatic::SaveIconPositions()
{
    for (CCameraIcon *icon : m_IconList)
        if (icon->m_bNew)
            StorePlace(icon);
}

// The widget must already be at its final position, since the place is worked out from pos().
void CMapStatic::IconMoved(CCameraIcon *icon)
{
    icon->SetPlace(MapClientToPicture(icon->pos(), Zoom(), Offset()));
    if (StorePlace(icon) != 0)
        ShowWriteFailure(this);
    update();
}

// Returns 1 only once the stored row is gone; a refusal, no selection, a "no" or a failed delete
// gives 0 and keeps the icon.
int CMapStatic::DeleteSelectedIcon()
{
    if (!CheckCmsUserRight(this))
        return 0;
    CCameraIcon *selected = nullptr;
    for (CCameraIcon *icon : m_IconList)
        if (icon->m_bSelected) {
            selected = icon;
            break;
        }
    if (!selected) {
        ShowPromptBox(this, L"500001", L"Please select a hot.", nullptr, nullptr, BOX_OK);
        return 0;
    }
    // Closed before the question, so the pop-up stays closed even if the answer is no.
    selected->ClosePopup();
    if (ShowPromptBox(this, L"500012", L"Are you sure to delete the hot?", nullptr, nullptr, BOX_YES_NO) !=
        BOX_ANSWER_YES)
        return 0;
    int rc = m_bGroupMap ? m_Positions.DeleteServer(selected->m_nParentID, selected->m_nID)
                         : m_Positions.DeleteCamera(selected->m_nParentID, selected->m_nID);
    if (rc != 0) {
        // The row stays, so does the icon: it would come back at the next load.
        ShowWriteFailure(this);
        return 0;
    }
    if (CClientContext *context = CClientContext::Get())
        context->QmLog().WriteLog(LOG_TYPE_OPERATION, LOG_FUN_DELETE, LOG_OBJ_CAMERA_ICON,
                                  selected->Caption().toUtf8().constData());
    // The icon's own menu may have asked: it goes once its handler returned.
    m_IconList.removeOne(selected);
    // deleteLater acts only when control is back in the event loop, so the icon is hidden to
    // vanish at once.
    selected->hide();
    selected->deleteLater();
    update();
    return 1;
}

// On a group map the icon ids are server ids, so camera 5 could match server 5; the lookup is
// therefore skipped there. The icon is deleted at once, so this must not be called from one of its
// own handlers.
void CMapStatic::RemoveCameraIcon(int ipcId)
{
    CCameraIcon *icon = m_bGroupMap ? nullptr : FindIcon(ipcId);
    if (icon) {
        m_Positions.DeleteCamera(icon->m_nParentID, ipcId);
        m_IconList.removeOne(icon);
        delete icon;
    }
    update();
}

// The list is swapped out first, so anything that looks at m_IconList while the icons are
// destroyed finds it empty, not full of dangling pointers.
void CMapStatic::RemoveAllIcons()
{
    QList<CCameraIcon *> icons;
    icons.swap(m_IconList);
    qDeleteAll(icons);
}

void CMapStatic::CloseIconPopups()
{
    for (CCameraIcon *icon : m_IconList)
        icon->ClosePopup();
}

void CMapStatic::HideIcons(int hide)
{
    for (CCameraIcon *icon : m_IconList)
        icon->setVisible(hide == 0);
}

// The id is a server's on a group map and the server's camera id on a server map, not the local
// channel id.
CCameraIcon *CMapStatic::FindIcon(int id) const
{
    for (CCameraIcon *icon : m_IconList)
        if (icon->m_nID == id)
            return icon;
    return nullptr;
}

// Translates the local channel id to the server's camera id, by which the icons are found.
// Channels of other servers are ignored, and only an icon with an open pop-up hears of the alarm.
// Any value of on other than 1 is passed as the end.
void CMapStatic::SetCameraAlarm(int channelId, int on)
{
    NvrChannelRow channel;
    if (m_bGroupMap || !m_Positions.Channel(channelId, &channel) || channel.MNvrID != m_nMapID)
        return;
    CCameraIcon *icon = FindIcon(channel.MNvrIpcID);
    if (icon && icon->Popup() && m_PopupAlarm)
        m_PopupAlarm(icon->Popup(), channel.MNvrIpcID, on == 1);
}

MapIconRights CMapStatic::IconRights()
{
    return m_Positions.Rights(m_bGroupMap != 0, m_nMapID, MapsLocked(), CmsAuthority());
}

// NULL matches no icon and so clears the selection.
void CMapStatic::SelectIcon(CCameraIcon *icon)
{
    for (CCameraIcon *other : m_IconList)
        other->m_bSelected = other == icon ? 1 : 0;
}

void CMapStatic::OpenIcon(CCameraIcon *icon)
{
    if (m_bGroupMap)
        emit ServerMapRequested(icon->m_nParentID, icon->m_nID);
    else
        icon->OpenCameraPopup();
}

QWidget *CMapStatic::MakePopup(CCameraIcon *icon, const MapPopupRequest &request)
{
    return m_PopupMaker ? m_PopupMaker(icon, request) : nullptr;
}

// ---- the window ----------------------------------------------------------------

void CMapStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!HasImage()) {
        p.fillRect(rect(), QColor(32, 32, 32));
        return;
    }
    p.fillRect(rect(), QColor(128, 128, 128));
    const MapDrawPart part =
        MapVisiblePart(QSize(m_pDib->GetWidth(), m_pDib->GetHeight()), Zoom(), Offset(), size());
    // The grey fill is then all that is painted; otherwise it remains as the margin around the
    // picture.
    if (part.Empty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_nZoomLevel != 0);
    p.drawImage(part.target, m_pDib->Bitmap(), part.source);
}

void CMapStatic::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceIcons();
}

void CMapStatic::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        LockMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_ptDown = event->position().toPoint();
    m_bDragging = 1;
    SelectIcon(nullptr);
}

// The distance is measured from the press point, not from the last move, so limiting the pan adds
// up no error. With a committed x of 40 and the pointer 25 further right, a result of 65 from
// MapPanAxis gives a delta of 25, and a result of 50 gives 10. The committed offset itself waits
// for the release.
void CMapStatic::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bDragging || !HasImage())
        return;
    const QPoint d = event->position().toPoint() - m_ptDown;
    const QSize picture = ZoomedSize();
    const QPoint total(MapPanAxis(m_ptOffset.x(), d.x(), width(), picture.width()),
                       MapPanAxis(m_ptOffset.y(), d.y(), height(), picture.height()));
    m_ptDragDelta = total - m_ptOffset;
    PlaceIcons();
}

// Moving the delta into the committed offset leaves their sum unchanged, so the picture does not
// jump.
void CMapStatic::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_bDragging)
        return;
    m_ptOffset += m_ptDragDelta;
    m_ptDragDelta = QPoint();
    m_bDragging = 0;
    PlaceIcons();
}

// Only the sign counts: a delta of 120 and one of 240 both zoom by one level. A purely horizontal
// scroll has a y of 0 and is left unaccepted here.
void CMapStatic::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    if (delta < 1)
        ZoomOut();
    else
        ZoomIn();
    event->accept();
}

// The check marks are set from the shared lock state each time the menu is built. Closing it
// without a choice leaves chosen at 0 and the lock as it was; the lock belongs to the context, not
// to this map.
void CMapStatic::LockMenu(QPoint global)
{
    QMenu menu(this);
    SetCtrlId(&menu, 331);
    const bool locked = MapsLocked();
    QAction *lock = menu.addAction("&Lock");
    SetCtrlId(lock, MAP_MENU_LOCK);
    lock->setData(MAP_MENU_LOCK);
    lock->setCheckable(true);
    lock->setChecked(locked);
    QAction *unlock = menu.addAction("&Unlock");
    SetCtrlId(unlock, MAP_MENU_UNLOCK);
    unlock->setData(MAP_MENU_UNLOCK);
    unlock->setCheckable(true);
    unlock->setChecked(!locked);
    CLanguage::TranslateMenu(&menu, L"MAPPOPMENULOCK", nullptr);
    int chosen = 0;
    if (g_MenuChooser)
        chosen = g_MenuChooser(menu);
    else if (QAction *a = menu.exec(global))
        chosen = a->data().toInt();
    CClientContext *context = CClientContext::Get();
    if (context && (chosen == MAP_MENU_LOCK || chosen == MAP_MENU_UNLOCK))
        context->bMapLocked = chosen == MAP_MENU_LOCK ? 1 : 0;
    update();
}

} // namespace clientui
