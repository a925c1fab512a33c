/*
 * Shows one alarming camera in a small frameless window that stays on top and does not take the
 * focus. The constructor attaches the shared camera to the tile and starts the video, the
 * destructor detaches it, and closing reports the channel through popupClosed.
 */
#include "CAlarmPopup.h"

#include <QCloseEvent>

#include "CVideoTile.h"
#include "StreamUrls.h"
#include "TileCamera.h"
#include "UiCommon.h"

namespace clientui {

CAlarmPopup::CAlarmPopup(int channelId, const QString &name, clientcore::ITileCamera *camera, int renderMode,
                         qint64 deadlineMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_nChannel(channelId), m_Name(name), m_nDeadline(deadlineMs), m_pTile(new CVideoTile(renderMode, nullptr, this))
{
    SetCtrlId(this, 253);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(name);
    resize(ALARM_POPUP_WIDTH, ALARM_POPUP_HEIGHT);
    m_pTile->Ctrl().SetCameraName(name.toUtf8().constData());
    // 0xC00 with 0: the red frame without a sound.
    m_pTile->Ctrl().SetAlarmState(1);
    // Zero from AttachCamera means success. m_bAttached records it, so the destructor detaches
    // only what was really attached.
    if (camera && m_pTile->Ctrl().AttachCamera(EMPTY_STREAM_URL, camera, 1) == 0) {
        m_bAttached = true;
        m_pTile->Ctrl().StartVideo(2, 1);
    }
}

CAlarmPopup::~CAlarmPopup()
{
    if (m_bAttached)
        m_pTile->Ctrl().DetachSharedCamera();
}

void CAlarmPopup::closeEvent(QCloseEvent *event)
{
    emit popupClosed(m_nChannel);
    QWidget::closeEvent(event);
}

void CAlarmPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the tile, so it follows the window here.
    m_pTile->setGeometry(rect());
}

} // namespace clientui
