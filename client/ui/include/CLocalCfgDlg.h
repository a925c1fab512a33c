// The settings of this computer ("STORAGESETDLG", "Client Setting"): the
// recording drives and the free space to keep, the carousel step, the alarm
// reactions, how streams are reached and drawn, and the autostart entry.
// Every value is read when it opens and written by OK; Cancel writes
// nothing. Three boxes take effect only at the next start and offer to end
// the program at once.
#ifndef CLIENTUI_CLOCALCFGDLG_H
#define CLIENTUI_CLOCALCFGDLG_H

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "LocalSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace clientui {

class CConfigList;
class CVEdit;

enum LocalCfgIds {
    IDC_LOCAL_DRIVES = 907,
    IDC_LOCAL_SMOOTH = 1250,
    IDC_LOCAL_QUALITY = 1066,
    IDC_LOCAL_FREE_SPACE = 1070,
    IDC_LOCAL_DELETE_OLD = 1069,
    IDC_LOCAL_CAROUSEL = 1058,
    IDC_LOCAL_DIRECT = 1238,
    IDC_LOCAL_ALARM_AUDIO = 1191,
    IDC_LOCAL_ALARM_PATH = 1059,
    IDC_LOCAL_BROWSE = 1104,
    IDC_LOCAL_POPUP = 1237,
    IDC_LOCAL_ON_TOP = 1235,
    IDC_LOCAL_AUTOSTART = 1068,
    IDC_LOCAL_STREAM_INFO = 1216,
    IDC_LOCAL_SMOOTH_LABEL = 1251,
    IDC_LOCAL_FREE_LABEL = 1071,
    IDC_LOCAL_FREE_UNIT = 1072,
    IDC_LOCAL_CAROUSEL_LABEL = 1060,
    IDC_LOCAL_CAROUSEL_UNIT = 1061,
    IDC_LOCAL_ALARM_LABEL = 1192,
    IDC_LOCAL_DRIVES_GROUP = 908,
};

class CLocalCfgDlg : public QDialog {
    Q_OBJECT

public:
    explicit CLocalCfgDlg(QWidget *parent = nullptr);
    // The OK step; false (and the dialog left open) when it was refused.
    bool OnOK();
    CConfigList *Drives() const { return m_pDrives; }
    // Where the live camera manager takes a new smooth mode (the live view
    // sets it); without one the mode only goes into the process value.
    static void SetSmoothModeApplier(std::function<void(int mode)> applier);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Open();
    void OnRebootBox(QCheckBox *box);
    void OnAlarmAudio(int index);
    void OnBrowse();
    clientcore::LocalSettingsValues FromDialog(bool *drivesChecked) const;

    bool m_bOpened = false;
    clientcore::LocalSettingsValues m_Read;
    std::vector<clientcore::DriveSpace> m_DriveRows;
    CConfigList *m_pDrives;
    QComboBox *m_pSmooth;
    QCheckBox *m_pQuality;
    CVEdit *m_pFreeSpace;
    QCheckBox *m_pDeleteOld;
    CVEdit *m_pCarousel;
    QCheckBox *m_pDirect;
    QComboBox *m_pAlarmAudio;
    QLineEdit *m_pAlarmPath;
    QPushButton *m_pBrowse;
    QCheckBox *m_pPopup;
    QCheckBox *m_pOnTop;
    QCheckBox *m_pAutostart;
    QCheckBox *m_pStreamInfo;
};

} // namespace clientui

#endif
