// The patrol editor (g_pEditPatrolDlg): the points of one patrol (preset,
// dwell time, speed; at most 48), sent whole to the server as 56 or 57. The
// patrol page runs it modally; the answers 172 and 173 come from the frame as
// queued signals while it is registered. UI thread only.
#ifndef PTZPATROLEDITDLG_H
#define PTZPATROLEDITDLG_H

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CMainFrame.h"
#include "CReportCtrl.h"
#include "PtzLists.h"

namespace clientui {

enum {
    IDC_PATROL_POINTS = 1247,
    IDC_PATROL_POINT_NO = 1249,
    IDC_PATROL_PRESET = 1189,
    IDC_PATROL_SPEED = 1254,
    IDC_PATROL_TIME = 1058,
    IDC_PATROL_ADD = 1104,
    IDC_PATROL_REMOVE = 1107,
    IDC_PATROL_UP = 1105,
    IDC_PATROL_DOWN = 1106,
};

class CEditPatrolDlg : public QDialog {
    Q_OBJECT
public:
    // Asks the server for the patrol's points at once.
    CEditPatrolDlg(clientcore::CMainFrame &frame, int cameraId, int serverId, int patrol, int exists,
                   QWidget *parent = nullptr);
    ~CEditPatrolDlg() override;

    // Reply 172 of serverId's.
    void FillPatrolPoints(int serverId, const TourPointsAnswer &answer);
    // Reply 173: 0 closes the editor (as a cancel), else a message and it stays.
    void OnModifyPatrolReply(int serverId, int result);

    // ---- the editing, as the buttons and choices do it -------------------------------
    void SelectRow(int row);
    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnOK();

    CReportCtrl *List() const { return m_pList; }
    QComboBox *PresetChoice() const { return m_pPreset; }
    QComboBox *SpeedChoice() const { return m_pSpeed; }
    QLineEdit *TimeEdit() const { return m_pTime; }
    QLabel *NumberLabel() const { return m_pNumber; }
    QPushButton *Button(int id) const;
    const clientcore::CPatrolPoints &Points() const { return m_Points; }
    // True once OK has sent the patrol and the reply is awaited.
    bool Waiting() const { return m_bWaiting; }

private:
    void ShowPoints();
    void ShowRow(int row);
    void Renumber();
    int Selected() const;
    void OnPresetChosen();
    void OnSpeedChosen();
    void OnTimeEdited(const QString &text);

    clientcore::CMainFrame &m_Frame;
    int m_nCameraId, m_nServerId, m_nPatrol, m_bExists;
    clientcore::CPatrolPoints m_Points;
    std::vector<QString> m_TimeTexts;    // the dwell time of each row as typed
    bool m_bFilling = false;             // the choices are being set, not chosen
    bool m_bWaiting = false;
    CReportCtrl *m_pList = nullptr;
    QLabel *m_pNumber = nullptr;
    QComboBox *m_pPreset = nullptr;
    QComboBox *m_pSpeed = nullptr;
    QLineEdit *m_pTime = nullptr;
    QPushButton *m_pAdd = nullptr, *m_pDelete = nullptr, *m_pUp = nullptr, *m_pDown = nullptr;
};

} // namespace clientui

#endif
