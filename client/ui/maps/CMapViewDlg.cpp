#include "CMapViewDlg.h"

#include <QCoreApplication>
#include <QDir>

#include "CMapStatic.h"

namespace clientui {

namespace {
const int kToolbarHeight = 20;
}

CMapViewDlg::CMapViewDlg(clientcore::CMainFrame &frame, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_pCanvas(new CMapStatic(frame, this)), m_pToolbar(new QWidget(this))
{
}

CMapViewDlg::~CMapViewDlg() = default;

bool CMapViewDlg::OnInitDialog(int firstGroupId)
{
    QDir().mkpath(MapFolder());
    PositionControls();
    if (firstGroupId < 0)
        return false;
    ShowGroupMap(firstGroupId);
    return true;
}

void CMapViewDlg::PositionControls()
{
    m_pToolbar->setGeometry(0, 0, width(), kToolbarHeight);
    m_pCanvas->setGeometry(0, kToolbarHeight, width(), qMax(0, height() - kToolbarHeight));
}

void CMapViewDlg::resizeEvent(QResizeEvent *)
{
    PositionControls();
}

void CMapViewDlg::ShowGroupMap(int groupId)
{
    CMapStatic &c = *m_pCanvas;
    c.CloseIconPopups();
    c.ZoomActualSize();
    c.SaveIconPositions();
    c.RemoveAllIcons();
    c.ClearImage(1);
    c.ResetView();
    c.m_nMapID = groupId;
    c.LoadMapImage(GroupMapPath(groupId));
    c.ReloadImage();
    c.LoadServerIcons();
    c.m_bGroupMap = 1;
}

void CMapViewDlg::ShowServerMap(int serverId)
{
    CMapStatic &c = *m_pCanvas;
    if (!c.m_bGroupMap && c.m_nMapID == serverId)
        return;
    c.CloseIconPopups();
    c.ZoomActualSize();
    c.SaveIconPositions();
    c.RemoveAllIcons();
    c.ClearImage(1);
    c.ResetView();
    c.m_nMapID = serverId;
    c.m_bGroupMap = 0;
    // The server's picture and its cache come with the map images.
    c.LoadCameraIcons();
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

QString CMapViewDlg::MapFolder()
{
    return QCoreApplication::applicationDirPath() + "/Image";
}

QString CMapViewDlg::GroupMapPath(int groupId)
{
    return QString("%1/map%2.bmp").arg(MapFolder()).arg(groupId);
}

} // namespace clientui
