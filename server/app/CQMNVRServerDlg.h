// The server's main window: a small frameless picture window with a tray
// icon. It starts the server at once on a thread of its own, hides while the
// server runs, and offers start/stop, language, help, about, autostart and
// exit through the tray menu.
#ifndef CQMNVRSERVERDLG_H
#define CQMNVRSERVERDLG_H

#include <QDialog>

#include <atomic>

#include "cv_common.h"

class CNVRControl;
class QMenu;
class QAction;
class QSystemTrayIcon;
class QLabel;

// 1 while the tray icon shows its menu, 0 while it only brings the window up.
extern std::atomic<int> g_bTrayMenuOn;

class CQMNVRServerDlg : public QDialog {
public:
    CQMNVRServerDlg();
    ~CQMNVRServerDlg() override;

    // Called on the UI thread when the event loop has ended: stops the server
    // and waits for the server thread.
    void Shutdown();
    // Checks "Run When Startup" (posted by the automatic log-on setter).
    void CheckRunWhenStartup();
    // The exit code of the program: 1 after a failed start.
    int ExitCode() const { return m_nExitCode; }
    // Starts a start or stop on the server thread, after the previous one.
    void ToggleServer();
    // Ends the event loop with the exit code ("Exit", a failed start, SIGTERM).
    void ExitProgram();

protected:
    // Escape does not hide the window; the server's window hides itself.
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;

private:
    static void *ServerThread(void *self);
    void RunServerToggle();
    void BuildMenu();
    void RetranslateMenu();
    void OnLanguage(QAction *item);
    void OnRunWhenStartup();
    void OnAbout();
    void OnTrayActivated(int reason);
    void SetStartItemText(bool started);
    void WaitServerThread();

    std::atomic<int> m_bStart;
    CNVRControl *m_pNVRControl;
    cv_thread_t *m_hServerThread;
    QMenu *m_Menu;
    QSystemTrayIcon *m_TrayIcon;
    QLabel *m_Picture;
    QAction *m_StartItem;
    QAction *m_RunWhenStartup;
    QMenu *m_LanguageMenu;
    QAction *m_CheckedLanguage;
    int m_nExitCode;
};

extern CQMNVRServerDlg *g_pServerDlg;

#endif
