/*
 * Draws a frameless main window from a skin image and does by hand the work of a native title bar:
 * caption buttons, dragging, a system menu and maximising. A resize stores the button rectangles,
 * which painting and hit testing then share. Mouse input becomes a hit code, then a system command
 * that OnSysCommand() carries out. Being maximised is the window's own flag plus a saved
 * rectangle, not Qt's window state, so changes to it must go through Maximise() and Restore().
 */
#include "CSkinFrameWnd.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "SkinPicture.h"

namespace clientui {

namespace {

const int kSmallIcon = 16;

} // namespace

void CDUIButton::Draw(QPainter &p, bool hovered, bool maximised) const
{
    // The symbol keeps 5 pixels clear on each side: a button of 20 by 22 pixels leaves it 10 by
    // 12.
    QRectF r = QRectF(rect).adjusted(5, 5, -5, -5);
    if (hovered)
        p.fillRect(rect, QColor(255, 255, 255, 60));
    p.setPen(QPen(Qt::white, 1.6));
    switch (id) {
    case CAPTION_MIN_ID:
        p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
        break;
    case CAPTION_MAX_ID:
        // Two overlapping windows: a full frame in front, then just the top and right edges of the
        // one behind it.
        if (maximised) {
            p.drawRect(r.adjusted(0, 3, -3, 0));
            p.drawLine(QPointF(r.left() + 3, r.top()), QPointF(r.right(), r.top()));
            p.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom() - 3));
        } else {
            p.drawRect(r);
        }
        break;
    case CAPTION_CLOSE_ID:
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    default:
        break;
    }
}

CSkinFrameWnd::CSkinFrameWnd(QWidget *parent) : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setContentsMargins(kBorderWidth, kCaptionHeight, kBorderWidth, kBorderWidth);
    setMinimumHeight(kCaptionHeight + kBorderWidth);
    // Without tracking, move events come only while a mouse button is held, and the hover
    // highlight would not follow the mouse.
    setMouseTracking(true);
    m_IconArea = QRect(15, 13, kSmallIcon, kSmallIcon);
    LoadSkin(SkinPicturePath());
}

CSkinFrameWnd::~CSkinFrameWnd() = default;

// A file that cannot be read leaves m_Skin null; paintEvent() then leaves out the frame but still
// draws icon, title and buttons.
void CSkinFrameWnd::LoadSkin(const QString &path)
{
    m_Skin = QImage(path);
    update();
}

// The buttons hang from the right edge, so each change of width must place them again. Both corner
// points are inclusive, hence the - 1: at width 800 the minimise button covers x 726 to 745,
// maximise starts at 748 and close at 770.
void CSkinFrameWnd::PlaceButtons()
{
    const int w = width();
    m_Buttons[CAPTION_MIN_ID].rect = QRect(QPoint(w - 74, 8), QPoint(w - 54 - 1, 30 - 1));
    m_Buttons[CAPTION_MIN_ID].id = CAPTION_MIN_ID;
    m_Buttons[CAPTION_MAX_ID].rect = QRect(QPoint(w - 52, 8), QPoint(w - 32 - 1, 30 - 1));
    m_Buttons[CAPTION_MAX_ID].id = CAPTION_MAX_ID;
    m_Buttons[CAPTION_CLOSE_ID].rect = QRect(QPoint(w - 30, 8), QPoint(w - 10 - 1, 30 - 1));
    m_Buttons[CAPTION_CLOSE_ID].id = CAPTION_CLOSE_ID;
}

void CSkinFrameWnd::UpdateMask()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 2.5, 2.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// The -1 for no button is also the idle value of m_nHoveredId, so a button id must not be
// negative.
int CSkinFrameWnd::ButtonAt(const QPoint &point) const
{
    for (const auto &b : m_Buttons)
        if (b.second.rect.contains(point))
            return b.first;
    return -1;
}

// Buttons and icon are tested before the caption, because the caption test looks at the height
// alone and would claim their points too.
int CSkinFrameWnd::HitTest(const QPoint &point) const
{
    switch (ButtonAt(point)) {
    case CAPTION_MIN_ID:
        return HT_MINBUTTON;
    case CAPTION_MAX_ID:
        return HT_MAXBUTTON;
    case CAPTION_CLOSE_ID:
        return HT_CLOSE;
    default:
        break;
    }
    if (m_IconArea.contains(point))
        return HT_SYSMENU;
    if (point.y() >= 0 && point.y() < kCaptionHeight)
        return HT_CAPTION;
    return rect().contains(point) ? HT_CLIENT : HT_NOWHERE;
}

void CSkinFrameWnd::Maximise()
{
    // Only the first call saves the rectangle; a second one while maximised would store the
    // enlarged size and leave Restore() nothing to go back to.
    if (!m_bMaximised)
        m_NormalGeometry = geometry();
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    m_bMaximised = true;
    if (s)
        setGeometry(s->availableGeometry());
    update();
}

void CSkinFrameWnd::Restore()
{
    if (isMinimized())
        showNormal();
    if (m_bMaximised && m_NormalGeometry.isValid())
        setGeometry(m_NormalGeometry);
    m_bMaximised = false;
    update();
}

void CSkinFrameWnd::OnSysCommand(int command)
{
    switch (command) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_MAXIMIZE:
        Maximise();
        break;
    case SC_RESTORE:
        Restore();
        break;
    case SC_CLOSE:
        close();
        break;
    default:
        break;
    }
}

void CSkinFrameWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int W = width(), H = height(), CH = kCaptionHeight, BW = kBorderWidth;
    if (!m_Skin.isNull()) {
        const int IW = m_Skin.width(), IH = m_Skin.height();
        // Order matters, since later pieces cover earlier ones. The bottom and caption strips are
        // stretched over the full width, then the corners and the 50-pixel caption ends are drawn
        // over them unscaled. At width 800 those ends cover x 0 to 49 and 750 to 799.
        struct Piece {
            QRect from, to;
        } pieces[] = {
            {QRect(CH, IH - BW, BW, BW), QRect(0, H - BW, W, BW)},
            {QRect(IW - CH, IH - CH, CH, CH), QRect(W - CH, H - CH, CH, CH)},
            {QRect(0, IH - CH, CH, CH), QRect(0, H - CH, CH, CH)},
            {QRect(0, CH, BW, BW), QRect(0, CH, BW, H - 2 * CH)},
            {QRect(IW - BW, CH, BW, BW), QRect(W - BW, CH, BW, H - 2 * CH)},
            {QRect(50, 0, 5, CH), QRect(0, 0, W, CH)},
            {QRect(0, 0, 50, CH), QRect(0, 0, 50, CH)},
            {QRect(IW - 50, 0, 50, CH), QRect(W - 50, 0, 50, CH)},
        };
        for (const Piece &piece : pieces)
            p.drawImage(piece.to, m_Skin, piece.from);
    }
    // The title starts at x 15, or at 16 + 20 = 36 after an icon. At width 800 it then gets 800 -
    // 80 - 36 = 684 pixels and ends at 720, short of the minimise button at 726.
    int titleX = 15;
    QIcon icon = windowIcon();
    if (!icon.isNull()) {
        p.drawPixmap(m_IconArea, icon.pixmap(kSmallIcon, kSmallIcon));
        titleX = kSmallIcon + 20;
    }
    if (!windowTitle().isEmpty()) {
        QFont title("SimSun");
        title.setPixelSize(12);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(titleX, 15, qMax(0, W - 80 - titleX), CH - 15), Qt::AlignLeft | Qt::AlignTop |
                   Qt::TextSingleLine, windowTitle());
    }
    for (const auto &b : m_Buttons)
        b.second.Draw(p, b.first == m_nHoveredId, m_bMaximised);
}

void CSkinFrameWnd::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!isMinimized())
        UpdateMask();
    PlaceButtons();
    update();
}

void CSkinFrameWnd::ShowSystemMenu(const QPoint &screenPoint)
{
    QMenu menu(this);
    menu.addAction(tr("Restore"), this, [this] { OnSysCommand(SC_RESTORE); })->setEnabled(m_bMaximised);
    menu.addAction(tr("Minimize"), this, [this] { OnSysCommand(SC_MINIMIZE); });
    menu.addAction(tr("Maximize"), this, [this] { OnSysCommand(SC_MAXIMIZE); })->setEnabled(!m_bMaximised);
    menu.addSeparator();
    menu.addAction(tr("Close"), this, [this] { OnSysCommand(SC_CLOSE); });
    menu.exec(screenPoint);
}

void CSkinFrameWnd::mousePressEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    switch (HitTest(at)) {
    // A press on a button only repaints. Its command waits for the release, so dragging off the
    // button first cancels it.
    case HT_MINBUTTON:
    case HT_MAXBUTTON:
    case HT_CLOSE:
        update();
        return;
    case HT_SYSMENU:
        ShowSystemMenu(event->globalPosition().toPoint());
        return;
    case HT_CAPTION:
        // The window system moves the window; nothing happens without one.
        if (!m_bMaximised && windowHandle())
            windowHandle()->startSystemMove();
        return;
    default:
        QMainWindow::mousePressEvent(event);
    }
}

void CSkinFrameWnd::mouseReleaseEvent(QMouseEvent *event)
{
    int id = event->button() == Qt::LeftButton ? ButtonAt(event->position().toPoint()) : -1;
    if (id < 0) {
        QMainWindow::mouseReleaseEvent(event);
        return;
    }
    int command = id == CAPTION_MIN_ID ? SC_MINIMIZE
                  : id == CAPTION_CLOSE_ID ? SC_CLOSE
                  : (m_bMaximised ? SC_RESTORE : SC_MAXIMIZE);
    // Directly connected listeners hear of the command before it runs and still see the old window
    // state. Choices in the system menu go straight to OnSysCommand() without this signal.
    emit SysCommandSent(command);
    OnSysCommand(command);
}

void CSkinFrameWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && ButtonAt(at) < 0 && HitTest(at) == HT_CAPTION) {
        int command = m_bMaximised ? SC_RESTORE : SC_MAXIMIZE;
        emit SysCommandSent(command);
        OnSysCommand(command);
        return;
    }
    // The second press of a double click on a button arrives here and is swallowed; the release
    // that follows runs the button again.
    if (ButtonAt(at) >= 0) {
        update();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void CSkinFrameWnd::mouseMoveEvent(QMouseEvent *event)
{
    int id = ButtonAt(event->position().toPoint());
    if (id != m_nHoveredId) {
        m_nHoveredId = id;
        update();
    }
    QMainWindow::mouseMoveEvent(event);
}

void CSkinFrameWnd::leaveEvent(QEvent *event)
{
    // No move event comes once the mouse has left, so the highlight is cleared here.
    if (m_nHoveredId != -1) {
        m_nHoveredId = -1;
        update();
    }
    QMainWindow::leaveEvent(event);
}

} // namespace clientui
