/*
 * Draws one map icon and turns its mouse, focus and menu input into calls on the canvas that owns
 * it. A left press selects the icon and starts a drag, moves shift it within the canvas, and the
 * release reports the new place once. Double click and the menu's play command meet in Open, which
 * leaves it to the canvas what opening means. Rights are asked of the canvas at the moment of use,
 * so a change applies to icons already shown. The pop-up window is tied to the icon from both
 * sides: either may go first, and the other then forgets it.
 */
#include "CCameraIcon.h"

#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "CLanguage.h"
#include "CMapStatic.h"
#include "ClientDebugPrint.h"
#include "MapGeometry.h"
#include "MapPictures.h"
#include "UiCommon.h"
#include "UserRights.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

std::function<int(QMenu &)> g_MenuChooser;

} // namespace

// The chooser is shared by all icons of the process; setting an empty function brings the real
// menu back.
void CCameraIcon::SetMenuChooser(std::function<int(QMenu &)> chooser)
{
    g_MenuChooser = std::move(chooser);
}

CCameraIcon::CCameraIcon(const QString &address, const QRect &rect, int kind, CMapStatic *canvas)
    : QWidget(canvas), m_pCanvas(canvas), m_nKind(kind), m_szAddress(address.left(63))
{
    SetCtrlId(this, MAP_ICON_CTRL_ID);
    QImage picture = MapIconPicture(kind);
    if (!picture.isNull())
        m_Dib.CreateFromBitmap(picture);
    setCursor(Qt::SizeAllCursor);
    setFocusPolicy(Qt::ClickFocus);
    // Only the corner of rect counts, the size is fixed. A widget not yet shown gets its move
    // event late, so the two position fields are also set by hand below.
    setGeometry(rect.x(), rect.y(), MAP_ICON_WIDTH, MAP_ICON_HEIGHT);
    m_nX = rect.x();
    m_nY = rect.y();
    show();
}

CCameraIcon::~CCameraIcon()
{
    // The pop-up window must not outlive the icon that opened it.
    ClosePopup();
}

void CCameraIcon::ClosePopup()
{
    if (QWidget *popup = m_pPopup.data()) {
        // Forgotten before close(), so a PopupClosed call or a second ClosePopup arriving during
        // the close finds nothing left to do.
        m_pPopup.clear();
        popup->close();
        // It goes later (deleted on close): it must not reach back here.
        if (auto *camera = qobject_cast<CMapIconCamera *>(popup))
            camera->ForgetOwner();
    }
}

void CCameraIcon::PopupClosed(CMapIconCamera *popup)
{
    // A late notice from an earlier window must not drop the pointer to a newer one.
    if (m_pPopup.data() == popup)
        m_pPopup.clear();
}

void CCameraIcon::SetCaption(const QString &caption)
{
    m_szCaption = caption.left(255);
    setToolTip(m_szCaption);
    update();
}

void CCameraIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_Dib.Draw(p, clientcore::MapIconPictureX(width()), 0, QPainter::CompositionMode_SourceOver);
    p.setPen(QColor(255, 0, 0));
    // The start goes by the number of characters, not by their measured width. The caption gets
    // the strip below y 40, 20 pixels high in an icon of 60.
    const int x = clientcore::MapCaptionX(width(), m_szCaption.size());
    p.drawText(QRect(x, 40, width() - x, height() - 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               m_szCaption);
}

void CCameraIcon::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_nX = x();
    m_nY = y();
}

void CCameraIcon::mousePressEvent(QMouseEvent *event)
{
    // The menu comes before the move check, so an icon that may not be dragged can still offer it.
    if (event->button() == Qt::RightButton) {
        ContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!clientcore::MapIconMayMove(m_pCanvas->IconRights()))
        return;
    m_pCanvas->SelectIcon(this);
    setFocus(Qt::MouseFocusReason);
    m_bDragging = true;
    m_bMoved = false;
    // Kept in the icon's own pixels, so the same spot stays under the mouse during the drag.
    // Grabbed at (10, 20) with the mouse now at (130, 90) on the canvas, the icon goes to (120,
    // 70) before clamping.
    m_ptGrab = event->position().toPoint();
}

void CCameraIcon::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bDragging)
        return;
    // From the global point: the icon itself moves under the mouse.
    QPoint to = m_pCanvas->mapFromGlobal(event->globalPosition().toPoint()) - m_ptGrab;
    to = clientcore::MapClampIcon(to, m_pCanvas->size());
    // A press without a real change of place leaves m_bMoved false, so a plain click reports no
    // move to the canvas.
    if (to != pos()) {
        move(to);
        m_bMoved = true;
    }
}

void CCameraIcon::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_bDragging)
        return;
    // Ended before the canvas is told, so mouse moves delivered while IconMoved runs no longer
    // drag the icon.
    m_bDragging = false;
    if (m_bMoved)
        m_pCanvas->IconMoved(this);
    m_bMoved = false;
}

void CCameraIcon::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Open();
}

void CCameraIcon::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_pCanvas->SelectIcon(this);
}

void CCameraIcon::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A menu or another window taking the focus for a while keeps the selection.
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason ||
        event->reason() == Qt::BacktabFocusReason)
        m_bSelected = 0;
}

void CCameraIcon::Open()
{
    m_pCanvas->SelectIcon(this);
    m_pCanvas->OpenIcon(this);
}

void CCameraIcon::ContextMenu(QPoint global)
{
    if (m_pCanvas->IconRights().locked)
        return;
    m_pCanvas->SelectIcon(this);
    setFocus(Qt::MouseFocusReason);
    QMenu menu(this);
    SetCtrlId(&menu, 195);
    const struct {
        int id;
        const wchar_t *text;
    } items[] = {{MAP_ICON_PLAY, L"&Play"}, {MAP_ICON_DELETE, L"Delete"}};
    for (const auto &item : items) {
        QAction *a = menu.addAction(QString::fromWCharArray(item.text));
        SetCtrlId(a, (unsigned)item.id);
        // The id is also kept as the action's data, from which the choice is read back after exec.
        a->setData(item.id);
    }
    CLanguage::TranslateMenu(&menu, m_pCanvas->m_bGroupMap ? L"GROUPMAPPOPMENU" : L"MAPPOPMENU", nullptr);
    // Stays 0 when the menu is dismissed, which matches neither command.
    int chosen = 0;
    if (g_MenuChooser)
        chosen = g_MenuChooser(menu);
    else if (QAction *a = menu.exec(global))
        chosen = a->data().toInt();
    if (chosen == MAP_ICON_PLAY)
        Open();
    else if (chosen == MAP_ICON_DELETE)
        DeleteFromMenu();
}

void CCameraIcon::DeleteFromMenu()
{
    // The decision falls here. The two right checks called below serve only to show their refusal
    // message, and their results are not used.
    switch (clientcore::MapIconDeleteCheck(m_pCanvas->IconRights())) {
    case clientcore::MapDeleteCheck::ClientRefused:
        CheckCmsUserRight(this);
        return;
    case clientcore::MapDeleteCheck::NoServerDb:
        return;
    case clientcore::MapDeleteCheck::ServerOffline:
        ShowPromptBox(this, L"900109", L"Fail! Connect server error...", nullptr, nullptr, BOX_OK);
        return;
    case clientcore::MapDeleteCheck::AccountRefused:
        // A viewer account, or one that could not be read.
        CheckUserRight(2, this);
        return;
    case clientcore::MapDeleteCheck::Allowed:
        break;
    }
    // The deletion works on the canvas's selection, so this icon is made the selected one again
    // right before it.
    m_pCanvas->SelectIcon(this);
    m_pCanvas->DeleteSelectedIcon();
}

void CCameraIcon::OpenCameraPopup()
{
    if (m_pPopup || m_pCanvas->m_bGroupMap)
        return;
    MapPopupRequest request;
    // The canvas's map id and this icon's id together find the camera; channel and camera in the
    // request are filled by this call. A missing channel is only logged, while a disabled device
    // is told to the user.
    switch (m_pCanvas->Positions().PopupChannel(m_pCanvas->m_nMapID, m_nID, &request.channel, &request.camera)) {
    case clientcore::MapPopupCheck::NoServerDb:
        return;
    case clientcore::MapPopupCheck::NoChannel:
        clientcore::ClientDebugPrint(1, "there is no ipc information at local!");
        return;
    case clientcore::MapPopupCheck::Disabled:
        ShowPromptBox(this, L"500008", L"The device is disabled.", nullptr, nullptr, BOX_OK);
        return;
    case clientcore::MapPopupCheck::Ready:
        break;
    }
    request.caption = m_szCaption;
    m_pPopup = m_pCanvas->MakePopup(this, request);
}

} // namespace clientui
