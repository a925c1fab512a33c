// The camera page of the maker's own cameras ("QMSP") and, through its
// traits, of ONVIF cameras (COnvifPage): the fields of one camera, checked
// at Apply, the credentials verified by the server (qmonvifcheck) before a
// new camera is written or an edited one whose user or password changed,
// then the camera's qmipc row written on the server's database. The check's
// wait is timer steps in a local event loop, the sheet disabled under the
// wait cursor, so the window thread keeps running. UI thread only.
#ifndef CLIENTUI_CQMPAGE_H
#define CLIENTUI_CQMPAGE_H

#include "CCameraSheet.h"
#include "CCredentialCheck.h"
#include "CServerDatabases.h"
#include "CameraPageRules.h"
#include "DBRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace clientui {

enum CameraPageIds {
    IDD_QM_PAGE = 302,
    IDD_ONVIF_PAGE = 303,
    IDC_CAMERA_ENABLE = 1119,
    IDC_CAMERA_NAME = 1057,
    IDC_CAMERA_COMPANY = 1101,
    IDC_CAMERA_ADDRESS = 1103,
    IDC_CAMERA_PORT = 1106,
    IDC_CAMERA_USER = 1108,
    IDC_CAMERA_PASSWORD = 1111,
    IDC_CAMERA_UDP = 1117,
    IDC_CAMERA_TCP = 1118,
    IDC_CAMERA_STREAM = 1148,
    IDC_CAMERA_MEMO = 1115,
    IDC_CAMERA_VIDEO_SETTING = 1153,
};

class CQmPage : public CCameraPage {
    Q_OBJECT

public:
    CQmPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId);

    QString Caption() const override;
    bool OnInitDialog() override;
    bool OnApply() override;

    // OnApply in add mode: 1 added, 0 not (the page has said why).
    int AddDevice();
    // OnApply in edit mode: 1 written, 0 not.
    int ModifyDevice();
    // The field texts into the page's strings (trimmed, but for password and
    // memo); an untouched password field of an edited camera stands for the
    // stored password.
    void ReadFields();
    // Button 1153: the camera's video settings, then the live page reopens
    // its streams.
    void OnVideoSetting();

    // The credential check's tick (tests use 0 to step without waiting).
    void SetCheckPollInterval(int ms) { m_nPollMs = ms; }
    // Polls of the last check.
    int LastCheckPolls() const { return m_nLastPolls; }
    bool CredentialsChanged() const { return m_bCredChanged != 0; }
    int CameraId() const { return m_nIpcId; }

protected:
    CQmPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, clientcore::CameraPageKind kind);

private:
    enum class CheckEnd { Answered, TimedOut, NotInserted };

    void BuildControls();
    void FillForNewCamera();
    void FillFromCamera(const IpcDevInfo &row);
    void OnCredentialChanged();
    void OnFieldChanged();
    bool MayChange();
    // AddDevice's and ModifyDevice's refusals before the check (name signs,
    // a name or an address and port another camera has); the server's
    // database when none refused.
    clientcore::CServerDatabases::Handle CheckBeforeWrite(const wchar_t *nameRefused, const wchar_t *addressTaken);
    // The end of a write: the device reload when a row was written, the own
    // requests deleted, the failure told; 1 when nothing failed.
    int EndWrite(clientcore::CCredentialCheck &check, bool wrote, bool failed, bool notWritten);
    // The check of one request: inserted, waited for, answers in check.
    CheckEnd RunCheck(clientcore::CCredentialCheck &check, const OnvifCheckInfo &request);
    // 0 after a refusal shown for a field check, else 1.
    bool Refuse(const wchar_t *id, const wchar_t *text);
    void ShowFailed();
    void ShowNotWritten();
    void ShowFields();

    const clientcore::CameraPageTraits &m_Traits;
    int m_bEdit = 0;
    int m_nIpcId = 0;
    int m_bCredChanged = 0;
    bool m_bFilling = false;
    IpcDevInfo m_Stored{};
    clientcore::CameraFields m_Fields;
    int m_nPollMs = clientcore::CCredentialCheck::kPollMs;
    int m_nLastPolls = 0;

    QCheckBox *m_pEnable = nullptr;
    QLineEdit *m_pName = nullptr;
    QLineEdit *m_pCompany = nullptr;
    QLineEdit *m_pAddress = nullptr;
    QLineEdit *m_pPort = nullptr;
    QLineEdit *m_pUser = nullptr;
    QLineEdit *m_pPassword = nullptr;
    QRadioButton *m_pUdp = nullptr;
    QRadioButton *m_pTcp = nullptr;
    QComboBox *m_pStream = nullptr;
    QLineEdit *m_pMemo = nullptr;
    QPushButton *m_pVideoSetting = nullptr;
};

} // namespace clientui

#endif
