// The RTSP source page of the camera sheet ("RTSPPAGE"): a source reached
// only through its stream addresses, added or edited by writing its qmipc
// row directly (no check by the server). In an add sheet it acts only while
// it is the active page at index 2; in an edit sheet always. UI thread only.
#ifndef CLIENTUI_CRTSPPAGE_H
#define CLIENTUI_CRTSPPAGE_H

#include "CCameraSheet.h"
#include "RtspSourceRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace clientui {

enum RtspPageIds {
    IDC_RTSP_ENABLE = 1119,
    IDC_RTSP_NAME = 1057,
    IDC_RTSP_COMPANY = 1101,
    IDC_RTSP_USER = 1108,
    IDC_RTSP_PASSWORD = 1111,
    IDC_RTSP_UDP = 1117,
    IDC_RTSP_TCP = 1118,
    IDC_RTSP_STREAM = 1148,
    IDC_RTSP_MEMO = 1115,
    IDC_RTSP_PRIMARY = 1112,
    IDC_RTSP_SECONDARY = 1113,
};

// Its place in an add sheet.
#define RTSP_PAGE_ADD_INDEX 2

class CRTSPPage : public CCameraPage {
    Q_OBJECT

public:
    CRTSPPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);

    QString Caption() const override { return QStringLiteral("RTSP"); }
    bool OnInitDialog() override;
    bool OnApply() override;

    // 1 written, 0 not (the page said why).
    int AddDevice();
    int ModifyDevice();
    // The fields as the page reads them at Apply.
    clientcore::RtspFields ReadFields() const;
    void ApplyLanguage();

    bool EditMode() const { return m_bEdit; }
    int CameraId() const { return m_nIpcId; }

private:
    void ResetForNextSource();
    // The add or the edit, by the page's mode: 1 written, 0 not.
    int WriteSource();
    // Shows why the fields were refused; false.
    bool Refuse(clientcore::RtspCheck check, const std::string &field);

    bool m_bEdit = false;
    int m_nIpcId = 0;
    QCheckBox *m_pEnable;
    QLineEdit *m_pName, *m_pCompany, *m_pUser, *m_pPassword, *m_pMemo, *m_pPrimary, *m_pSecondary;
    QRadioButton *m_pUdp, *m_pTcp;
    QComboBox *m_pStream;
};

} // namespace clientui

#endif
