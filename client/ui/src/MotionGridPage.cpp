/*
 * Lets an operator pick a camera of one server from a tree, watch it on a tile and edit its motion
 * grid, detection interval and level. Choosing a camera loads its stored row into the controls and
 * m_Grid, opens a preview, and hands the grid to the tile, which from then on holds the cells
 * being edited. The decode timer polls until the camera accepts decoding and sets m_bReady; the
 * controls timer copies that flag into the enabled state of the controls. Edits just raise
 * applyEnable, and the row is written when SaveMotionSettings runs.
 */
#include "MotionGridPage.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CMainFrame.h"
#include "CMySliderControl.h"
#include "CVEdit.h"
#include "CVideoTile.h"
#include "CameraManagers.h"
#include "LiveTreeIcons.h"
#include "LocalParams.h"
#include "MotionGridOrder.h"
#include "MotionGridPreview.h"
#include "RowList.h"
#include "StreamUrls.h"
#include "TileCamera.h"
#include "UiCommon.h"
#include "UserRights.h"

using namespace clientcore;

namespace clientui {

namespace {

// A camera item keeps its channel id under this role; an item without one reads as 0, which
// OnSelectItem turns away.
const int kChannelRole = Qt::UserRole + 1;

} // namespace

// The opening steps at the end depend on each other: BuildTree picks m_nChannelId, ShowMotionRow
// reads that channel's row into the controls and m_Grid, and OpenPreview attaches the camera and
// passes the grid on.
CMotionDecDlg::CMotionDecDlg(CMainFrame &frame, int serverId, QWidget *parent)
    : QWidget(parent), m_Frame(frame), m_nServerId(serverId), m_Grid(GRID_CELLS, '0'),
      m_pPreview(new CMotionGridPreview(LiveCameraManager()))
{
    m_pTree = new QTreeWidget(this);
    SetCtrlId(m_pTree, 1103);
    m_pTree->setHeaderHidden(true);
    m_pTree->setFixedWidth(200);
    m_pCameraArea = MakeCtrl<QGroupBox>(this, 945, "Camera");
    m_pCameraArea->setMinimumSize(MOTION_TILE_WIDTH + 2, MOTION_TILE_HEIGHT + 2);
    m_pTile = new CVideoTile(m_Frame.Context().bDirect3D.load() ? TILE_GL : TILE_RASTER, nullptr, m_pCameraArea);
    m_pTile->setGeometry(0, 0, MOTION_TILE_WIDTH, MOTION_TILE_HEIGHT);
    m_pDisplayGrid = MakeCtrl<QCheckBox>(this, 1130, "Display Grid");
    m_pSelectAll = MakeCtrl<QPushButton>(this, 1131, "Select All");
    m_pClearAll = MakeCtrl<QPushButton>(this, 1125, "Clear All");
    m_pInterval = new CVEdit(this);
    SetCtrlId(m_pInterval, 1127);
    m_pLevel = new CMySliderControl(Qt::Horizontal, this);
    SetCtrlId(m_pLevel, 1202);

    QHBoxLayout *buttons = new QHBoxLayout;
    buttons->addWidget(m_pDisplayGrid);
    buttons->addWidget(m_pSelectAll);
    buttons->addWidget(m_pClearAll);
    buttons->addStretch();
    QHBoxLayout *settings = new QHBoxLayout;
    settings->addWidget(new QLabel("Detection Interval:", this));
    settings->addWidget(m_pInterval);
    settings->addWidget(new QLabel("seconds", this));
    settings->addSpacing(20);
    settings->addWidget(new QLabel("Level:", this));
    settings->addWidget(m_pLevel, 1);
    QVBoxLayout *right = new QVBoxLayout;
    right->addWidget(m_pCameraArea);
    right->addLayout(buttons);
    right->addLayout(settings);
    right->addStretch();
    QHBoxLayout *all = new QHBoxLayout(this);
    all->addWidget(m_pTree);
    all->addLayout(right, 1);

    m_DecodeTimer.setInterval(MOTION_DECODE_TIMER_MS);
    m_ControlsTimer.setInterval(MOTION_CONTROLS_TIMER_MS);
    connect(&m_DecodeTimer, &QTimer::timeout, this, &CMotionDecDlg::OnDecodeTimer);
    connect(&m_ControlsTimer, &QTimer::timeout, this, &CMotionDecDlg::OnControlsTimer);
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item, QTreeWidgetItem *) { OnSelectItem(item); });
    connect(m_pTile, &CVideoTile::motionGridChanged, this, &CMotionDecDlg::OnChange);
    connect(m_pSelectAll, &QPushButton::clicked, this, [this] {
        m_pTile->Ctrl().FillMotionGrid(1);
        m_pTile->update();
        OnChange();
    });
    connect(m_pClearAll, &QPushButton::clicked, this, [this] {
        m_pTile->Ctrl().FillMotionGrid(0);
        m_pTile->update();
        OnChange();
    });
    // toggled also fires for the setChecked further down. If the stored choice is 1, the initial
    // all-'0' grid goes to the tile then; ShowMotionRow refills m_Grid afterwards, so the stored
    // cells still follow.
    connect(m_pDisplayGrid, &QCheckBox::toggled, this, [this] { ApplyDisplayGrid(); });
    // textEdited comes from typing and not from setText, so filling the field in ShowMotionRow
    // does not count as a change.
    connect(m_pInterval, &QLineEdit::textEdited, this, &CMotionDecDlg::OnChange);
    connect(m_pLevel, &QSlider::sliderReleased, this, &CMotionDecDlg::OnChange);
    // Keys and a click beside the thumb move it with no release.
    connect(m_pLevel, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is left to sliderReleased, which reports a drag once at its end. The other
        // actions wait one turn of the event loop, because actionTriggered is emitted before
        // value() has changed.
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, &CMotionDecDlg::OnChange);
    });
    connect(m_pLevel, &QSlider::valueChanged, this, [this](int value) {
        m_pLevel->setToolTip(QString::asprintf("%d", value));
        if (m_pLevel->isSliderDown())
            QToolTip::showText(QCursor::pos(), m_pLevel->toolTip(), m_pLevel);
    });

    // Opening.
    m_bReady = 0;
    m_pInterval->SetInputLimit(MOTION_GAP_DIGITS, VEDIT_DIGITS);
    m_pTree->setFont(AppFont());
    ReloadLanguage();
    BuildTree();
    m_pDisplayGrid->setChecked(ReadParamInt(m_Frame.LocalDB(), "MGridMotion", 0) == 1);
    // The range goes in before the row is shown, because setValue clamps to the range in force at
    // the time.
    m_pLevel->setRange(MOTION_MIN_LEVEL, MOTION_MAX_LEVEL);
    ShowMotionRow();
    // valueChanged stays silent when the stored level equals the slider's present value, so the
    // first tip is set by hand.
    m_pLevel->setToolTip(QString::asprintf("%d", m_pLevel->value()));
    OpenPreview();
    ApplyDisplayGrid();
    for (int i = 0; m_pTree->topLevelItem(0) && i < m_pTree->topLevelItem(0)->childCount(); i++) {
        QTreeWidgetItem *item = m_pTree->topLevelItem(0)->child(i);
        if (item->data(0, kChannelRole).toInt() == m_nChannelId) {
            // This camera is already open; the signals are held while the tree is made to show it
            // as current.
            QSignalBlocker hold(m_pTree);
            m_pTree->setCurrentItem(item);
        }
    }
    // Run once by hand, so the controls are disabled from the start and not just after the first
    // timer tick.
    OnControlsTimer();
    m_ControlsTimer.start();
}

// The camera is let go here, while the tile still exists; child widgets are destroyed later, by
// the QWidget base.
CMotionDecDlg::~CMotionDecDlg()
{
    m_DecodeTimer.stop();
    m_ControlsTimer.stop();
    LeaveCamera();
}

int CMotionDecDlg::CompareTreeItemStatus(const NvrChannelRow &a, const NvrChannelRow &b)
{
    return b.MStatus > a.MStatus ? 1 : 0;
}

void CMotionDecDlg::ReloadLanguage()
{
    TranslateWindow(this, L"MOTIONDLG");
}

// Lists the channels whose camera row can be read and has MEnable 1, and rebuilds m_Channels to
// match. Without a server database both stay empty.
void CMotionDecDlg::BuildTree()
{
    m_pTree->clear();
    m_Channels.clear();
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db)
        return;
    NvrRow server;
    memset(&server, 0, sizeof server);
    m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServerId, &server);
    QTreeWidgetItem *root = new QTreeWidgetItem(m_pTree, QStringList(QString::fromUtf8(server.MNvrName)));
    root->setIcon(0, LiveTreeIcon(0));
    RowList list;
    m_Frame.LocalDB().DBGetNvrChannelsByNvrID(m_nServerId, list.list);
    std::vector<NvrChannelRow> channels = list.Rows<NvrChannelRow>();
    std::vector<std::pair<NvrChannelRow, std::string>> shown;
    for (const NvrChannelRow &channel : channels) {
        IpcDevInfo camera;
        memset(&camera, 0, sizeof camera);
        if (db->DBGetIpcByID(channel.MNvrIpcID, &camera) != 0 || camera.MEnable != 1)
            continue;
        shown.push_back({channel, camera.MIPCName});
        // Chosen in the order read, before the sort, so the camera opened first need not be the
        // top item of the tree. A channel already chosen is kept.
        if (m_nChannelId <= 0 && channel.MNvrChannelID >= 1)
            m_nChannelId = channel.MNvrChannelID;
    }
    // Active channels first, in the order read otherwise.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return CompareTreeItemStatus(a.first, b.first) == 1; });
    for (const auto &s : shown) {
        QTreeWidgetItem *item = new QTreeWidgetItem(root, QStringList(QString::fromUtf8(s.second.c_str())));
        item->setIcon(0, LiveTreeIcon(s.first.MStatus == 1 ? 1 : 4));
        item->setData(0, kChannelRole, s.first.MNvrChannelID);
        // ShowMotionRow and SaveMotionSettings find the camera's id through this map, so a channel
        // left out of the tree can be neither loaded nor stored.
        m_Channels[s.first.MNvrChannelID] = s.first;
    }
    root->setExpanded(true);
}

// Without a database or a listed channel the defaults of MotionSettingsShown are used; a read that
// returns no row goes through ShownMotionSettings with null. Filling m_Grid makes the next
// ApplyDisplayGrid hand it to the tile.
void CMotionDecDlg::ShowMotionRow()
{
    MotionSettingsShown shown;
    auto it = m_Channels.find(m_nChannelId);
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (db && it != m_Channels.end()) {
        MotionInfo row;
        memset(&row, 0, sizeof row);
        // Starts as Failed, so a read that leaves the status untouched counts as no row.
        DBReadStatus status = DBReadStatus::Failed;
        db->DBGetMotionByIpcID(it->second.MNvrIpcID, &row, &status);
        shown = ShownMotionSettings(status == DBReadStatus::Rows ? &row : nullptr);
    }
    m_pInterval->setText(QString::number(shown.gap));
    m_pLevel->setValue(shown.level);
    m_Grid = shown.grid;
}

// Keeps the present camera if the tile has one and the preview is on the same channel; otherwise
// lets it go and takes the new one. On an early return after LeaveCamera the decode timer stays
// stopped and m_bReady stays 0, so the controls remain disabled.
void CMotionDecDlg::OpenPreview()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db || m_nChannelId <= 0)
        return;
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    if (m_Frame.LocalDB().DBGetNvrChannelByID(m_nChannelId, &channel) != 0)
        return;
    IpcDevInfo camera;
    memset(&camera, 0, sizeof camera);
    db->DBGetIpcByID(channel.MNvrIpcID, &camera);
    ITileCamera *tileCamera = m_pTile->Ctrl().Camera();
    if (!tileCamera || m_pPreview->ChannelId() != m_nChannelId) {
        LeaveCamera();
        // The callback holds the frame by reference and the channel by copy, but not this page, so
        // it depends on the frame's lifetime alone.
        CMainFrame &frame = m_Frame;
        tileCamera = m_pPreview->Take(
            m_nChannelId, camera.MIPCName, camera.MIPCIP,
            [&frame, channel] {
                StreamUrl url = BuildStreamUrl(frame.Databases(), frame.LocalDB(), channel, 0, nullptr);
                return url.Empty() ? std::string() : url.url;
            },
            m_Frame.Context().bDirect3D.load(), m_Frame.Context().nSmoothMode.load());
        if (!tileCamera)
            return;
        m_pTile->Ctrl().SetCameraName(camera.MIPCName);
        // An extra viewer: a live pane showing the camera keeps its picture.
        m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, tileCamera, 1);
    }
    m_pTile->Ctrl().StartVideo(0, 1);
    ApplyDisplayGrid();
    m_pTile->setGeometry(0, 0, MOTION_TILE_WIDTH, MOTION_TILE_HEIGHT);
    m_DecodeTimer.start();
}

// The tile stops and detaches before the preview leaves, so it no longer uses the camera when that
// is given up. A change of camera can come through here twice, from OnSelectItem and again from
// OpenPreview, so each step must bear repeating.
void CMotionDecDlg::LeaveCamera()
{
    m_DecodeTimer.stop();
    m_bReady = 0;
    if (m_pTile->Ctrl().Camera()) {
        m_pTile->Ctrl().StopVideo(0, 1);
        m_pTile->Ctrl().DetachSharedCamera();
    }
    m_pPreview->Leave();
}

void CMotionDecDlg::OnSelectItem(QTreeWidgetItem *item)
{
    // The server's root item has no parent, and the tree reports a null item when it loses its
    // current one.
    if (!item || !item->parent())
        return;
    const int channelId = item->data(0, kChannelRole).toInt();
    if (channelId <= 0 || channelId == m_nChannelId)
        return;
    // The former camera's cells are wiped first, and its unsaved edits are dropped. m_nChannelId
    // must change before ShowMotionRow and OpenPreview, since both read it.
    m_pTile->Ctrl().FillMotionGrid(0);
    LeaveCamera();
    m_nChannelId = channelId;
    ShowMotionRow();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    OpenPreview();
    QGuiApplication::restoreOverrideCursor();
    // Needed when OpenPreview returned early: the new m_Grid still reaches the tile. After a full
    // open m_Grid is already empty and the cells are left alone.
    ApplyDisplayGrid();
    OnControlsTimer();
}

void CMotionDecDlg::ApplyDisplayGrid()
{
    // The tile edits the grid while it shows it; the stored grid goes in
    // once per camera, later calls keep the operator's cells.
    const bool shown = m_pDisplayGrid->isChecked();
    // An empty m_Grid means the stored cells have been handed over; ShowMotionRow fills it again.
    if (!m_Grid.empty()) {
        m_pTile->Ctrl().SetMotionDetect(shown ? 1 : 0, m_Grid.data());
        m_Grid.clear();
    } else {
        m_pTile->Ctrl().SetMotionDetect(shown ? 1 : 0, nullptr);
    }
    m_pTile->update();
}

// Once SetDecodeEnable returns 0 the polling ends, and m_bReady holds until LeaveCamera clears it.
void CMotionDecDlg::OnDecodeTimer()
{
    ITileCamera *camera = m_pTile->Ctrl().Camera();
    if (camera && camera->SetDecodeEnable(true, true) == 0) {
        m_bReady = 1;
        m_DecodeTimer.stop();
    } else {
        m_bReady = 0;
    }
}

void CMotionDecDlg::OnControlsTimer()
{
    const bool ready = m_bReady != 0;
    m_pSelectAll->setEnabled(ready);
    m_pClearAll->setEnabled(ready);
    m_pInterval->setEnabled(ready);
    m_pLevel->setEnabled(ready);
    // Repeated on each tick while not ready. Once ready nothing is emitted here, so an
    // applyEnable(true) from OnChange stands.
    if (!ready)
        emit applyEnable(false);
}

void CMotionDecDlg::OnChange()
{
    if (m_bReady)
        emit applyEnable(true);
}

// Returns -1 and bars closing if the database is missing or either rights check fails. The checks
// come before the first write, so a refused user changes neither the row nor the MGridMotion
// setting.
int CMotionDecDlg::SaveMotionSettings()
{
    CServerDatabases::Handle db = m_Frame.Databases().GetServerDB(m_nServerId, 0);
    if (!db) {
        m_bMayClose = false;
        return -1;
    }
    NvrRow server;
    memset(&server, 0, sizeof server);
    m_Frame.LocalDB().DBGetNvrInfoByNvrID(m_nServerId, &server);
    UserInfo user;
    memset(&user, 0, sizeof user);
    // An account whose row cannot be read has no rights (0 is the administrator's).
    if (db->DBGetUserByName(server.MNvrUser, &user) != 0)
        user.MAuthority = -1;
    if (!CheckCmsUserRight(this) || !CheckUserRight(user.MAuthority, this)) {
        m_bMayClose = false;
        return -1;
    }
    m_bMayClose = true;
    WriteParamInt(m_Frame.LocalDB(), "MGridMotion", m_pDisplayGrid->isChecked() ? 1 : 0);
    auto it = m_Channels.find(m_nChannelId);
    // With no listed camera there is no row to store, yet the save counts as done and the page may
    // close.
    if (it == m_Channels.end())
        return 0;
    // The cells come from the tile, because m_Grid is emptied once it has been handed over.
    const std::string grid = m_pTile->Ctrl().MotionGrid();
    MotionInfo row = MotionRowToStore(it->second.MNvrIpcID, grid.data(), m_pInterval->text().toStdString(),
                                      m_pLevel->value());
    StoreMotionRow(*db, row);
    // Sent after the row is stored, so a reader prompted by the message finds the new settings.
    m_Frame.Link().SendAlarmChangedMsgToServer(m_nServerId);
    return 0;
}

} // namespace clientui
