// The record file download page of one server (the seventh tab of the
// server configuration page): its cameras in a tree, the selected camera's
// recordings of a time span with their download state, and the list's menu
// (Download, Download Management, Delete File, Locate File). The rules live
// in the core's CRecordFilePage; this shows what it says.
#ifndef CLIENTUI_CFILEDOWNLOADDLG_H
#define CLIENTUI_CFILEDOWNLOADDLG_H

#include <vector>

#include <QTimer>
#include <QWidget>

#include "RecordFilePage.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace clientcore {
class CMySQLConfig;
}

namespace clientui {

class CReportCtrl;

#define IDC_RECFILE_TREE 906
#define IDC_RECFILE_START_DATE 1276
#define IDC_RECFILE_START_TIME 1274
#define IDC_RECFILE_END_DATE 1277
#define IDC_RECFILE_END_TIME 1275
#define IDC_RECFILE_TYPE 1185
#define IDC_RECFILE_SEARCH 1007
#define IDC_RECFILE_DIR 1059
#define IDC_RECFILE_SET 1106
#define IDC_RECFILE_OPEN 1105
#define IDC_RECFILE_LIST 1117
#define RECFILE_TIMER_ID 1011
#define ID_RECFILE_DOWNLOAD 32844
#define ID_RECFILE_MANAGE 32845
#define ID_RECFILE_DELETE 32886
#define ID_RECFILE_LOCATE 32848

class CFileDownloadDlg : public QWidget {
    Q_OBJECT
public:
    // localDb: the client's own database (MFtpDLDir, the server's row and
    // channels). A camera id is kept only when above 0.
    CFileDownloadDlg(int serverId, int ipcId, clientcore::CRecordDownload &queue, clientcore::CMySQLConfig *localDb,
                     QWidget *parent = nullptr);
    ~CFileDownloadDlg() override;

    void OnInitDialog();
    void ApplyLanguage();
    void LoadCameraTree();
    void SearchRecordFiles(int ipcId);
    void OnSearch();
    void OnTreeSelChanged();
    // The list's menu for the current selection, its entries enabled as the
    // first selected row allows (NULL with no row selected).
    QMenu *MakeMenu();
    // One of the menu's commands on the selected rows.
    void OnCommand(int id);
    void OnSetFolder();
    void OnOpenFolder();
    void OnTimer();
    void OnClose();

    clientcore::CRecordFilePage &Core() { return m_Page; }
    QTreeWidget *Tree() const { return m_pTree; }
    CReportCtrl *List() const { return m_pList; }
    QDateEdit *StartDate() const { return m_pStartDate; }
    QTimeEdit *StartTime() const { return m_pStartTime; }
    QDateEdit *EndDate() const { return m_pEndDate; }
    QTimeEdit *EndTime() const { return m_pEndTime; }
    QComboBox *Type() const { return m_pType; }
    QLineEdit *FolderEdit() const { return m_pDir; }
    bool TimerActive() const { return m_Timer.isActive(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::vector<int> Selected() const;
    void FillList();
    void OnRClickList(const QPoint &at);

    clientcore::CMySQLConfig *m_pLocalDb;
    clientcore::CRecordFilePage m_Page;
    QString m_szFolder;
    QTimer m_Timer;
    QTreeWidget *m_pTree;
    QDateEdit *m_pStartDate;
    QTimeEdit *m_pStartTime;
    QDateEdit *m_pEndDate;
    QTimeEdit *m_pEndTime;
    QComboBox *m_pType;
    QLineEdit *m_pDir;
    CReportCtrl *m_pList;
};

} // namespace clientui

#endif
