// The modal "Backup Setting" dialog: the export of one server camera's
// recordings between two moments into a new backup folder, over the
// Playback page's download queue. The rules live in the core's
// CRecordExport; the dialog reads its pickers, shows the progress of the
// export's own batch and its end.
#ifndef CLIENTUI_RCDEXPORTDLG_H
#define CLIENTUI_RCDEXPORTDLG_H

#include <string>

#include <QDialog>
#include <QTimer>

#include "RecordExport.h"

class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimeEdit;

namespace clientcore {
class CMySQLConfig;
}

namespace clientui {

#define IDC_EXPORT_START_DATE 1276
#define IDC_EXPORT_START_TIME 1274
#define IDC_EXPORT_END_DATE 1277
#define IDC_EXPORT_END_TIME 1275
#define IDC_EXPORT_DIR 1059
#define IDC_EXPORT_BROWSE 1106
#define IDC_EXPORT_BACKUP 1201
#define IDC_EXPORT_PROGRESS 916
#define EXPORT_TIMER_ID 1011

class RcdExportDlg : public QDialog {
    Q_OBJECT
public:
    // localDb: the client's own database (MFtpDLDir).
    RcdExportDlg(int serverId, int ipcId, clientcore::CRecordDownload &queue, clientcore::CMySQLConfig *localDb,
                 QWidget *parent = nullptr);
    ~RcdExportDlg() override;

    void OnInitDialog();
    void OnBrowse();
    void OnBackup();
    // 0 when the export runs, else the message id shown.
    int StartExport(int ipcId);
    void OnTimer();
    // True when the dialog may close (no export runs, or the user let it go).
    bool OnClose();

    clientcore::CRecordExport &Core() { return m_Export; }
    QDateEdit *StartDate() const { return m_pStartDate; }
    QTimeEdit *StartTime() const { return m_pStartTime; }
    QDateEdit *EndDate() const { return m_pEndDate; }
    QTimeEdit *EndTime() const { return m_pEndTime; }
    QLineEdit *FolderEdit() const { return m_pDir; }
    QPushButton *BackupButton() const { return m_pBackup; }
    QProgressBar *Progress() const { return m_pProgress; }
    bool TimerActive() const { return m_Timer.isActive(); }
    // The span the pickers give, "YYYY-MM-DD HH:MM:SS" each.
    std::string StartText() const;
    std::string EndText() const;

    // Escape and the window's close both come here.
    void reject() override;

private:
    void EnableControls(bool on);

    int m_nServerId;
    int m_nIpcID;
    clientcore::CMySQLConfig *m_pLocalDb;
    clientcore::CRecordExport m_Export;
    QString m_szFolder;      // the base folder as MFtpDLDir holds it
    QTimer m_Timer;
    QDateEdit *m_pStartDate;
    QTimeEdit *m_pStartTime;
    QDateEdit *m_pEndDate;
    QTimeEdit *m_pEndTime;
    QLineEdit *m_pDir;
    QPushButton *m_pBrowse;
    QPushButton *m_pBackup;
    QProgressBar *m_pProgress;
};

// "YYYY-MM-DD HH:MM:SS" of a date picker and a time picker.
std::string PickerText(const QDateEdit *date, const QTimeEdit *time);
// MFtpDLDir as the pages show it.
QString ReadDownloadFolderSetting(clientcore::CMySQLConfig *localDb);
// "Set" / "...": the folder browser; a chosen folder replaces *folder and
// the edit's text. The folder is written back to MFtpDLDir also when the
// browser was cancelled (the folder shown is the setting).
void BrowseDownloadFolder(QWidget *parent, clientcore::CMySQLConfig *localDb, QString *folder, QLineEdit *edit);

// The default English text of a message id of the export and the record file page.
const wchar_t *DownloadMessageText(int id);
// Shows the message of that id (an OK box).
void ShowDownloadMessage(QWidget *parent, int id);

} // namespace clientui

#endif
