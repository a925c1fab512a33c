// The start-up wait window ("Initialization ..."): while it animates, its
// worker runs the start-up synchronisation (servers logged in, their
// databases opened, channels brought in line). A tick each second; from the
// fourth tick on, the first tick that finds the work done ends the window, so
// it stays at least about 4 s. Nobody can close it before that.
#ifndef DESKVIEW_CDIALOGFORWAIT_H
#define DESKVIEW_CDIALOGFORWAIT_H

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QDialog>
#include <QTimer>

namespace deskview {

#define WAIT_DLG_TICK_MS 1000
#define WAIT_DLG_MIN_TICKS 4

class CDialogForWait : public QDialog {
    Q_OBJECT

public:
    // work: the worker's job, run on a thread of the dialog's own; empty: a
    // dialog without work, which stays until it is closed from outside.
    // tickMs: the tick (tests step it faster).
    explicit CDialogForWait(std::function<void()> work, int tickMs = WAIT_DLG_TICK_MS, QWidget *parent = nullptr);
    ~CDialogForWait() override;

    int TickCount() const { return m_nTickCount; }
    bool Done() const { return m_bDone.load(); }
    // How long the window was open, once it ended.
    long OpenMs() const { return m_nOpenMs; }
    // The only way out (WM_WAIT_END): joins the worker and ends the dialog.
    void OnWaitEnd();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void OnInitDialog();
    void InitNetWork();
    void OnTimer();

    std::function<void()> m_Work;
    int m_nTickMs;
    int m_nTickCount = 0;
    std::atomic<bool> m_bDone{false};
    bool m_bInited = false;
    bool m_bEnding = false;
    QTimer m_Timer;         // 1001
    QTimer m_Animation;
    int m_nPhase = 0;
    std::thread m_Worker;   // owned: joined by OnWaitEnd or the destructor
    std::chrono::steady_clock::time_point m_Opened;
    long m_nOpenMs = 0;
};

} // namespace deskview

#endif
