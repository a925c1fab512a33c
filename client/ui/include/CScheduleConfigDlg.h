// The schedule editor (CScheduleConfigDlg): one recording schedule of one
// server, new (id 0) or existing: name, enable, valid days, type, triggers
// and actions of an alarm schedule, the seven day rows under the ruler and
// the cameras. OK saves everything in one transaction and only then tells
// the server (commands 11 and 12); a failed save says what failed and keeps
// the dialog as entered. A schedule that could not be read keeps OK disabled.
// UI thread only.
#ifndef CLIENTUI_CSCHEDULECONFIGDLG_H
#define CLIENTUI_CSCHEDULECONFIGDLG_H

#include <array>
#include <vector>

#include <QDialog>

#include "ScheduleStore.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CReportCtrl;
class CTimeSliceDraw;
class CTimerShaftControl2;

class CScheduleConfigDlg : public QDialog {
    Q_OBJECT

public:
    CScheduleConfigDlg(clientcore::CMainFrame &frame, int serverId, int scheduleId, QWidget *parent = nullptr);
    ~CScheduleConfigDlg() override;

    // The day row of a weekday (MWeek 0 Sunday .. 6 Saturday).
    CTimeSliceDraw *DayRow(int week) const { return m_Days[week]; }
    CTimerShaftControl2 *Ruler() const { return m_pRuler; }
    int ScheduleId() const { return m_nScheduleId; }
    // False when the schedule could not be read (OK stays disabled).
    bool Loaded() const { return m_bLoaded; }
    CReportCtrl *AvailableList() const { return m_pAvailable; }
    CReportCtrl *MemberList() const { return m_pMembers; }

    void OnOK();
    void OnMoveCameras();
    void OnAddAllCameras();
    void OnRemoveAllCameras();
    void OnSelectAllDays();
    void OnTypeChanged();
    void OnMotionIoClicked();

signals:
    // A save failed and wrote nothing: the list behind reloads from the database.
    void saveFailed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildControls();
    void Fill();
    void FillCameraList(CReportCtrl *list, const std::vector<IpcDevInfo> &cameras);
    void MoveRows(CReportCtrl *from, CReportCtrl *to, int remove, bool all);
    void ClampNumbers();
    bool IsAlarm() const;

    clientcore::CMainFrame &m_Frame;
    int m_nServerId;
    int m_nScheduleId;
    bool m_bLoaded;
    bool m_bScaled;
    clientcore::ScheduleLoaded m_Loaded;
    std::vector<clientcore::ScheIpcInfo> m_Changes;
    std::vector<IpcDevInfo> m_AvailableRows;
    std::vector<IpcDevInfo> m_MemberRows;
    bool m_bLeftFocus;

    QLineEdit *m_pName;
    QCheckBox *m_pEnable;
    QDateEdit *m_pFrom;
    QDateEdit *m_pTo;
    QComboBox *m_pType;
    QCheckBox *m_pOrvMotion;
    QCheckBox *m_pIpcAlarm;
    QCheckBox *m_pMotionIo;
    QCheckBox *m_pCapture;
    QLineEdit *m_pImages;
    QCheckBox *m_pRecord;
    QLineEdit *m_pPreRecord;
    QLineEdit *m_pDuration;
    QCheckBox *m_pSmtp;
    CTimerShaftControl2 *m_pRuler;
    std::array<CTimeSliceDraw *, 7> m_Days;
    QCheckBox *m_pSelectAll;
    CReportCtrl *m_pAvailable;
    CReportCtrl *m_pMembers;
    QPushButton *m_pMove;
    QPushButton *m_pOk;
    QLabel *m_pNote;
};

} // namespace clientui

#endif
