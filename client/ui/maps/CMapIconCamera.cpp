/*
 * Plays one camera in a small frameless window and ends the viewing exactly once, however the
 * window goes. Open builds the window, sets the title and binds the camera; showing it is left to
 * the caller. With a close time set, a timer polls the countdown, refreshes the caption from it
 * and closes the window when it falls due. Closing stops the stream first and then tells either
 * the owner or the listeners of popupClosed.
 */
#include "CMapIconCamera.h"

#include <chrono>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "AlarmSound.h"
#include "CVideoTile.h"
#include "ClientDebugPrint.h"
#include "LocalParams.h"
#include "LivePaneRules.h"
#include "StreamUrls.h"
#include "TileCamera.h"
#include "UiCommon.h"

using namespace clientcore;

namespace clientui {

namespace {

// The tile's stream: the sub stream, as one more viewer of the camera.
const int kSubStream = 1;
const int kShared = 1;
const int kPollMs = 100;
const QColor kAlarmFrame(255, 0, 0);
const QColor kFrame(80, 80, 80);
const QColor kCaption(48, 48, 48);

// The pin's two pictures: a pin standing (released) and a pin pressed in.
QPixmap PinPicture(bool pressed)
{
    // A new QPixmap holds undefined pixels, so it is cleared to transparent before the pin is
    // drawn.
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), 1.5));
    p.setBrush(pressed ? QColor(200, 40, 40) : QColor(150, 150, 150));
    if (pressed) {
        // Seen from above: the head with the needle under it.
        p.drawEllipse(QPointF(8, 7.5), 4.5, 4.5);
        p.drawPoint(QPointF(8, 7.5));
    } else {
        // From the side: head, collar, needle.
        p.drawRect(QRectF(2, 5, 4, 5));
        p.drawLine(QPointF(6, 7.5), QPointF(11, 7.5));
        p.drawLine(QPointF(11, 3.5), QPointF(11, 11.5));
        p.drawLine(QPointF(11, 7.5), QPointF(15, 7.5));
    }
    return pixmap;
}

} // namespace

CMapIconCamera::CMapIconCamera(CMySQLConfig &localDb, int renderMode, CMapPopupOwner *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_LocalDB(localDb), m_pOwner(owner), m_pTile(new CVideoTile(renderMode, nullptr, this)),
      m_pPin(new QToolButton(this)), m_pTitle(new QLabel(this)), m_pClose(new QToolButton(this)),
      m_PinOut(PinPicture(false)), m_PinIn(PinPicture(true))
{
    SetCtrlId(this, IDD_MAP_ICON_CAMERA);
    SetCtrlId(m_pTile, IDC_MAP_POPUP_TILE);
    SetCtrlId(m_pPin, IDC_MAP_POPUP_PIN);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt deletes the window after an accepted close, so it has to be made with new, as Open does.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pPin->setCheckable(true);
    m_pPin->setAutoRaise(true);
    m_pPin->setIcon(m_PinOut);
    m_pPin->setFocusPolicy(Qt::NoFocus);
    // A pop-up from a map stays until it is closed: no pin.
    m_pPin->setVisible(!m_pOwner);
    m_pClose->setText(QStringLiteral("\u00d7"));
    m_pClose->setAutoRaise(true);
    m_pClose->setFocusPolicy(Qt::NoFocus);
    QPalette caption = m_pTitle->palette();
    caption.setColor(QPalette::WindowText, Qt::white);
    m_pTitle->setPalette(caption);
    m_pClose->setPalette(caption);
    // The tile and the title cover most of the window and get the mouse events there, so their
    // double clicks are caught by eventFilter and not by mouseDoubleClickEvent.
    m_pTile->installEventFilter(this);
    m_pTitle->installEventFilter(this);
    connect(m_pPin, &QToolButton::toggled, this, &CMapIconCamera::OnPin);
    connect(m_pClose, &QToolButton::clicked, this, &QWidget::close);
    m_Poll.setInterval(kPollMs);
    connect(&m_Poll, &QTimer::timeout, this, &CMapIconCamera::PollTimers);
    resize(MapPopupSize(false));
}

CMapIconCamera::~CMapIconCamera()
{
    // Covers a window destroyed without a close. After closeEvent m_pCamera is already null and
    // this does nothing. The tile, a child widget, is still alive here because Qt deletes children
    // after this body.
    StopCamera();
}

CMapIconCamera *CMapIconCamera::Open(CMySQLConfig &localDb, int renderMode, CMapPopupOwner *owner,
                                     const QString &title, ITileCamera *camera, int channelId)
{
    auto *popup = new CMapIconCamera(localDb, renderMode, owner);
    popup->SetTitle(title);
    popup->SetCameraInfo(camera, channelId);
    const QSize size = MapPopupSize(false);
    popup->ResizeWindow(size.width(), size.height());
    return popup;
}

void CMapIconCamera::SetCameraInfo(ITileCamera *camera, int channelId)
{
    // The previous camera is let go first, so a second call rebinds the tile. The channel id is
    // kept even if the attach fails, and the close still reports it.
    StopCamera();
    m_nChannel = channelId;
    if (!camera || m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, kShared) != 0)
        return;
    // Set only after a successful attach: a non-null m_pCamera means that StopCamera has something
    // to stop and detach.
    m_pCamera = camera;
    m_pTile->Ctrl().StartVideo(kSubStream, kShared);
}

void CMapIconCamera::StopCamera()
{
    if (!m_pCamera)
        return;
    // The camera's decoding goes only when no other viewer holds it.
    m_pTile->Ctrl().StopVideo(kSubStream, kShared);
    m_pTile->Ctrl().DetachSharedCamera();
    m_pCamera = nullptr;
    m_pTile->update();
}

void CMapIconCamera::SetTitle(const QString &text)
{
    // A refused title leaves both the name and the caption as they were.
    if (!m_Countdown.SetTitle(text))
        return;
    m_Name = text;
    ShowCaption();
}

QString CMapIconCamera::CaptionText() const
{
    return m_pTitle->text();
}

void CMapIconCamera::ShowCaption()
{
    const QString text = m_Countdown.WindowText();
    // PollTimers comes here on each tick; an unchanged text skips the relabelling.
    if (m_pTitle->text() == text)
        return;
    m_pTitle->setText(text);
    setWindowTitle(text);
}

void CMapIconCamera::ResizeWindow(int width, int height)
{
    const QPoint topLeft = pos();
    resize(width, height);
    move(topLeft);
    m_pTile->update();
}

void CMapIconCamera::SetClock(std::function<qint64()> clock)
{
    // An empty function needs its own branch, since the lambda below would throw when it called
    // it.
    if (!clock) {
        m_Countdown.SetClock(CMapPopupCountdown::Clock());
        return;
    }
    m_Countdown.SetClock([clock] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock())); });
}

void CMapIconCamera::SetAutoCloseTime(int seconds)
{
    m_Countdown.SetAutoCloseTime(seconds);
    // Releases a pressed pin. The toggled signal then runs OnPin(false), which restores the
    // picture and unpins the countdown.
    m_pPin->setChecked(false);
    m_Poll.start();
}

void CMapIconCamera::PollTimers()
{
    // Deletion after a close waits for the event loop, so a call can still arrive on a closed
    // window.
    if (m_bClosed)
        return;
    // Polled before the caption is built, so the text shows the countdown as it stands after this
    // tick.
    const bool due = m_Countdown.Poll();
    ShowCaption();
    if (due) {
        m_Poll.stop();
        close();
    }
}

void CMapIconCamera::OnPin(bool pressed)
{
    m_pPin->setIcon(pressed ? m_PinIn : m_PinOut);
    m_Countdown.SetPinned(pressed);
}

void CMapIconCamera::OnAlarmStart()
{
    const QString path = ConfiguredAlarmSound(m_LocalDB);
    if (!path.isEmpty())
        AlarmSound().Play(path);
    // Nothing in the class clears this flag: the frame stays red until the window is gone. The
    // sound is optional, the red frame is not.
    m_bAlarm = true;
    update();
}

void CMapIconCamera::ToggleSize()
{
    m_bLarge = !m_bLarge;
    const QSize size = MapPopupSize(m_bLarge);
    ResizeWindow(size.width(), size.height());
}

bool CMapIconCamera::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_pTile || watched == m_pTitle)) {
        ToggleSize();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CMapIconCamera::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The caption strip and the frame around the video.
    ToggleSize();
    event->accept();
}

void CMapIconCamera::closeEvent(QCloseEvent *event)
{
    // Close events can come more than once; the flag keeps the stop and the report to a single
    // time.
    if (!m_bClosed) {
        m_bClosed = true;
        m_Countdown.Stop();
        m_Poll.stop();
        // Copied first because StopCamera sets m_pCamera to null and the signal still has to name
        // the camera.
        ITileCamera *camera = m_pCamera;
        StopCamera();
        if (m_pOwner)
            m_pOwner->PopupClosed(this);
        else
            emit popupClosed(m_nChannel, camera);
    }
    event->accept();
}

void CMapIconCamera::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kCaption);
    // The one-pixel frame along the four outer edges.
    p.setPen(m_bAlarm ? kAlarmFrame : kFrame);
    p.setBrush(Qt::NoBrush);
    // The outline's pen reaches one pixel past the rectangle's width and height. A 320 x 180
    // window therefore draws 319 x 179, which lands on columns 0 to 319 and rows 0 to 179.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMapIconCamera::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Inside the frame: the caption strip, then the video.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int h = MAP_POPUP_CAPTION_HEIGHT;
    int left = inner.left();
    if (!m_pOwner) {
        m_pPin->setGeometry(left, inner.top(), h, h - 1);
        left += h;
    }
    m_pClose->setGeometry(inner.right() + 1 - h, inner.top(), h, h - 1);
    m_pTitle->setGeometry(left + 2, inner.top(), qMax(0, inner.right() + 1 - h - left - 4), h);
    m_pTile->setGeometry(inner.left(), inner.top() + h, inner.width(), qMax(0, inner.height() - h));
}

} // namespace clientui
