/*
 * Shows one camera of the alarm screen in a tile with a thin border, and offers a context menu for
 * it. ShowCamera and StopCamera attach and release the shared camera, with m_bAttached as the
 * record of which state holds. Menu choices and double clicks are not carried out here: they go to
 * the owning monitor as a command together with this view's index.
 */
#include "CAlarmView.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "AlarmScreen.h"
#include "CMotionMonitor.h"
#include "CVideoTile.h"
#include "StreamUrls.h"
#include "UiCommon.h"

namespace clientui {

namespace {

// Shared by all views. When set, it replaces the modal menu.exec and returns the id of the chosen
// item, or 0 for none.
std::function<int(QMenu &)> g_MenuChooser;

} // namespace

void CAlarmView::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CAlarmView::CAlarmView(CMotionMonitor *owner, int index, int renderMode)
    : QWidget(owner), m_pOwner(owner), m_nIndex(index), m_pTile(new CVideoTile(renderMode, nullptr, this))
{
    SetCtrlId(this, 377);
    SetCtrlId(m_pTile, 1183);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pTile->Ctrl().SetHideStatusText(1);
    hide();
}

CAlarmView::~CAlarmView()
{
    StopCamera();
}

void CAlarmView::ShowCamera(clientcore::ITileCamera *camera, const QString &title, int streamMode)
{
    // The old camera is released first, so a null camera or a failed attach leaves the view
    // stopped and without a title.
    StopCamera();
    if (!camera || m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, 1) != 0)
        return;
    m_bAttached = true;
    m_Title = title;
    m_pTile->Ctrl().SetCameraName(title.toUtf8().left(255).constData());
    m_pTile->Ctrl().StartVideo(streamMode, 1);
    update();
}

void CAlarmView::StopCamera()
{
    if (!m_bAttached)
        return;
    // The flag makes repeated calls harmless, since ShowCamera, closeEvent and the destructor all
    // come through here.
    m_bAttached = false;
    m_Title.clear();
    m_pTile->Ctrl().SetCameraName("");
    m_pTile->Ctrl().StopVideo(0, 1);
    m_pTile->Ctrl().DetachSharedCamera();
    update();
}

void CAlarmView::ResizeCameraCtrl()
{
    const QRect r = rect();
    // As the window rectangle (l, t, r, b) of the tile less one pixel each side.
    const int l = r.left(), t = r.top(), rr = r.right() + 1, b = r.bottom() + 1;
    // A view of 200 x 100 gives l = 0 and rr = 200, so the tile lands at (1, 1) with 198 x 98. The
    // pixel left over on each side shows the colour filled in by paintEvent.
    m_pTile->setGeometry(l + 1, t + 1, (rr - 1) - (l + 1), (b - 1) - (t + 1));
}

void CAlarmView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(ALARM_VIEW_RGB));
}

void CAlarmView::BuildMenu(QMenu &menu) const
{
    SetCtrlId(&menu, 381);
    const clientcore::AlarmTileState &s = m_pOwner->Screen().Tile(m_nIndex);
    const bool shows = s.channelId > 0;
    // Lock and Unlock exclude each other through the paused flag, and a tile without a channel has
    // all three items disabled.
    const struct {
        int id;
        const wchar_t *text;
        bool enabled;
    } items[] = {
        {ALARM_MENU_LOCK, L"&Lock", shows && !s.paused},
        {ALARM_MENU_UNLOCK, L"&Unlock", shows && s.paused},
        {ALARM_MENU_FULL_SCREEN, L"&Add to Full Screen", shows && m_pOwner->HasFullScreen()},
    };
    for (const auto &item : items) {
        QAction *a = menu.addAction(QString::fromWCharArray(item.text));
        SetCtrlId(a, (unsigned)item.id);
        a->setData(item.id);
        a->setEnabled(item.enabled);
    }
    CLanguage::TranslateMenu(&menu, L"ALARMVIEWMENU", nullptr);
}

void CAlarmView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QMenu menu(this);
    BuildMenu(menu);
    // 0 stands for no choice, as when the menu is dismissed. A chooser could return the id of a
    // disabled item, which is why the result is checked once more below.
    int chosen = 0;
    if (g_MenuChooser) {
        chosen = g_MenuChooser(menu);
    } else if (QAction *a = menu.exec(event->globalPosition().toPoint())) {
        chosen = a->data().toInt();
    }
    // Disabled items are never chosen.
    for (QAction *a : menu.actions())
        if (a->data().toInt() == chosen && !a->isEnabled())
            chosen = 0;
    if (chosen)
        m_pOwner->RunTileCommand(m_nIndex, chosen);
}

void CAlarmView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pOwner->RunTileCommand(m_nIndex, ALARM_MENU_FULL_SCREEN);
}

void CAlarmView::closeEvent(QCloseEvent *event)
{
    StopCamera();
    QWidget::closeEvent(event);
}

} // namespace clientui
