// The pop-up of a camera that alarms while no pane shows it: a frameless
// 320 x 180 window, shown without taking the focus, whose tile is one more
// viewer of the camera. Its owner closes it when its time is up; closing
// lets go of the camera and tells the owner (0xD05).
#ifndef CLIENTUI_CALARMPOPUP_H
#define CLIENTUI_CALARMPOPUP_H

#include <QString>
#include <QWidget>

namespace clientcore {
class ITileCamera;
}

namespace clientui {

class CVideoTile;

#define ALARM_POPUP_WIDTH 320
#define ALARM_POPUP_HEIGHT 180
#define ALARM_POPUP_SECONDS 30

class CAlarmPopup : public QWidget {
    Q_OBJECT

public:
    // deadlineMs: when it goes, on the owner's clock.
    CAlarmPopup(int channelId, const QString &name, clientcore::ITileCamera *camera, int renderMode,
                qint64 deadlineMs);
    ~CAlarmPopup() override;

    int ChannelId() const { return m_nChannel; }
    qint64 Deadline() const { return m_nDeadline; }
    QString Name() const { return m_Name; }
    CVideoTile *Tile() const { return m_pTile; }

signals:
    // 0xD05: the pop-up closed (from its destructor's caller, before it goes).
    void popupClosed(int channelId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_nChannel;
    QString m_Name;
    qint64 m_nDeadline;
    CVideoTile *m_pTile;
    bool m_bAttached = false;
};

} // namespace clientui

#endif
