// One network storage unit of a server, added (mode 0) or edited (mode 1):
// the drive, the share's path and its account. The dialog asks the server;
// its answer (150 or 151) comes through the frame's registry, queued to this
// thread, and is taken only from this dialog's server. In mode 0 the drives
// offered are the server's free letters (answer 175).
//
// The stored password is never shown: the field shows a placeholder, and left
// untouched the stored password goes with the modify.
#ifndef CLIENTUI_CNASUNITSETTING_H
#define CLIENTUI_CNASUNITSETTING_H

#include <QDialog>

#include "ClientProtocol.h"
#include "DBRecords.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

enum {
    IDD_NAS_UNIT_SETTING = 571,
    IDC_NAS_HIDDEN = 1058,
    IDC_NAS_PATH = 1059,
    IDC_NAS_USER = 1060,
    IDC_NAS_PASSWORD = 1226,
    IDC_NAS_DRIVE = 1256,
    IDC_NAS_UNIT_OK = 1115,
    IDC_NAS_UNIT_CANCEL = 1104,
    IDC_NAS_UNIT_HIDDEN_BUTTON = 941,
};

class CNasUnitSetting : public QDialog {
    Q_OBJECT
public:
    CNasUnitSetting(clientcore::CMainFrame &frame, int serverId, int mode, int nasId, QWidget *parent = nullptr);
    ~CNasUnitSetting() override;

    // Reply 175 of serverId's.
    void RequestFreeLetters(int triesLeft);
    void FillFreeDriveLetters(int serverId, const LogicalDrivesAnswer &answer);
    // Replies 150 and 151 of serverId's.
    void OnSaveNasDone(int serverId, int code, int result);
    // OK and Enter: the checks, then the request. True when it was sent.
    bool OnSave();

    int ServerId() const { return m_nServerID; }
    int Mode() const { return m_nMode; }
    QComboBox *Drive() const { return m_pDrive; }
    QLineEdit *Path() const { return m_pPath; }
    QLineEdit *User() const { return m_pUser; }
    QLineEdit *Password() const { return m_pPassword; }
    QPushButton *OkButton() const { return m_pOk; }

signals:
    // An answer came: the list reads the units again.
    void unitsChanged();

private:
    void LoadUnit();

    clientcore::CMainFrame &m_Frame;
    QLineEdit *m_pHidden = nullptr;
    QLineEdit *m_pPath = nullptr;
    QLineEdit *m_pUser = nullptr;
    QLineEdit *m_pPassword = nullptr;
    QComboBox *m_pDrive = nullptr;
    QPushButton *m_pOk = nullptr;
    int m_nServerID;
    int m_nMode;
    int m_nNasID;
    // The stored row in mode 1 (its password is sent when the field is left alone).
    NasMapInfo m_Stored;
    bool m_bPasswordEdited = false;
};

} // namespace clientui

#endif
