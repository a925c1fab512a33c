// The Configuration page's right side for one server. Until the server's
// configuration tabs are here it holds their place: the title, and in the
// content area either the server's motion settings with their Apply (the
// tab that is built) or why nothing may be shown ("Server is offline!",
// "Permission denied."). The motion page lives only while the page is
// active, so its camera is let go when the tab is left.
#ifndef CLIENTUI_CSRVCFGPAGE_H
#define CLIENTUI_CSRVCFGPAGE_H

#include <QPointer>
#include <QWidget>

#include "ConfigPageRules.h"

class QLabel;
class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CMotionDecDlg;

enum SrvCfgPageIds {
    IDC_SRVCFG_TITLE = 1074,
    IDC_SRVCFG_CONTENT = 1019,
};

class CSrvCfgPage : public QWidget {
    Q_OBJECT

public:
    // serverId -1: made before any server was chosen.
    CSrvCfgPage(clientcore::CMainFrame &frame, int serverId, int tab, QWidget *parent = nullptr);

    // Called by the Configuration page: id taken only above 0; tab -1 keeps
    // the current one. Reads the server again and decides what is shown.
    void SetServer(int serverId, int tab);
    int Server() const { return m_nServer; }
    clientcore::SrvPageState State() const { return m_State; }
    // What the content area says.
    QString Text() const;
    QString Title() const;

    void ResizeControls();
    bool NeedVScroll(int height) const { (void)height; return false; }
    bool NeedHScroll(int width) const { (void)width; return false; }
    void OnActivatePage();
    void OnDeactivatePage() { ReleaseServer(); }
    void ApplyLanguage() { SetServer(m_nServer, -1); }
    // The server goes (or the tab is left): its motion page and camera go now.
    void ReleaseServer();
    CMotionDecDlg *MotionPage() const;
    QPushButton *ApplyButton() const { return m_pApply; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ShowMotionPage();
    void Apply();

    clientcore::CMainFrame &m_Frame;
    int m_nServer;
    int m_nTab;
    clientcore::SrvPageState m_State = clientcore::SrvPageState::Offline;
    QLabel *m_pTitle;
    QLabel *m_pContent;
    QPushButton *m_pApply;
    QPointer<CMotionDecDlg> m_pMotion;
};

} // namespace clientui

#endif
