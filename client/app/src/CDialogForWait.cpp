/*
 * Runs a job on a worker thread behind a modal, animated window. The first show starts the
 * animation, the tick timer and the worker. The worker reports back only through the atomic
 * m_bDone, which the tick handler polls on the window's thread. Once enough ticks have passed and
 * the flag is set, a queued call to OnWaitEnd joins the worker and ends the dialog. Until then
 * m_bEnding stays false and turns away close events and reject().
 */
#include "CDialogForWait.h"

#include <math.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ClientDebugPrint.h"
#include "UiCommon.h"

using clientcore::ClientDebugPrint;
using clientcore::ClientDebugPrintW;

namespace deskview {

namespace {

const int kAnimationMs = 100;
const int kDots = 12;

} // namespace

CDialogForWait::CDialogForWait(std::function<void()> work, int tickMs, QWidget *parent)
    : QDialog(parent), m_Work(std::move(work)), m_nTickMs(tickMs)
{
    clientui::SetCtrlId(this, 408);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    // Coarse timers may fire 5 % early: four ticks must be four seconds.
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(m_nTickMs);
    connect(&m_Timer, &QTimer::timeout, this, &CDialogForWait::OnTimer);
    m_Animation.setInterval(kAnimationMs);
    connect(&m_Animation, &QTimer::timeout, this, [this] {
        m_nPhase = (m_nPhase + 1) % kDots;
        update();
    });
}

CDialogForWait::~CDialogForWait()
{
    // Destroying a joinable std::thread terminates the program, so a dialog that goes before
    // OnWaitEnd has run blocks here until the work returns.
    if (m_Worker.joinable())
        m_Worker.join();
}

void CDialogForWait::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; without the flag a second worker
    // would be assigned over a joinable thread, which terminates the program.
    if (!m_bInited) {
        m_bInited = true;
        OnInitDialog();
    }
}

void CDialogForWait::OnInitDialog()
{
    ClientDebugPrintW(1, L"============================init wait dlg==========================================");
    m_nTickCount = 0;
    m_bDone = false;
    m_Opened = std::chrono::steady_clock::now();
    setWindowTitle(clientui::Prompt(L"670002", L"Initialization ..."));
    setGeometry(QRect(geometry().topLeft(), QSize(511, 300)));
    m_Animation.start();
    if (!m_Work) {
        ClientDebugPrint(1, "============================InitNetWork end 2==========================================");
        return;
    }
    // The ticks run on this window's thread; the worker only sets done.
    m_Timer.start();
    m_Worker = std::thread(&CDialogForWait::InitNetWork, this);
}

// The worker thread's body.
void CDialogForWait::InitNetWork()
{
    m_Work();
    // Set after the work has returned, so a tick that reads true never ends the window too early.
    m_bDone = true;
    ClientDebugPrint(1, "============================InitNetWork end 1==========================================");
}

void CDialogForWait::OnTimer()
{
    m_nTickCount++;
    if (m_nTickCount < WAIT_DLG_MIN_TICKS)
        return;
    if (!m_bDone) {
        // The count goes back to one below the minimum, so the next tick passes the first test and
        // checks again: 4 becomes 3, then 4.
        m_nTickCount = WAIT_DLG_MIN_TICKS - 1;
        return;
    }
    m_Timer.stop();
    // Queued, so the timer's handler has returned before the join and the end of the dialog.
    QMetaObject::invokeMethod(this, &CDialogForWait::OnWaitEnd, Qt::QueuedConnection);
}

void CDialogForWait::OnWaitEnd()
{
    ClientDebugPrint(1, "============================OnWaitEnd begin==========================================");
    if (m_Worker.joinable()) {
        ClientDebugPrint(1, "============================OnWaitEnd 1==========================================");
        m_Worker.join();
    }
    ClientDebugPrint(1, "============================OnWaitEnd 2==========================================");
    ClientDebugPrint(1, "============================OnWaitEnd 3==========================================");
    m_nOpenMs = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             m_Opened).count();
    m_Animation.stop();
    // Set before done(), so that closeEvent and reject() let the end through.
    m_bEnding = true;
    done(QDialog::Rejected);
    ClientDebugPrint(1, "wait window open for %ld ms", m_nOpenMs);
    ClientDebugPrint(1, "============================OnWaitEnd end==========================================");
}

void CDialogForWait::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(255, 255, 255));
    QPointF centre = rect().center();
    const double radius = 40;
    for (int i = 0; i < kDots; i++) {
        // The dot at m_nPhase has age 0 and is darkest, and those behind it fade. With phase 2,
        // dot 2 gets shade 60, dot 1 gets 75, and dot 3 gets (2 - 3 + 12) % 12 = 11, shade 225.
        // Adding kDots keeps the remainder from going negative.
        int age = (m_nPhase - i + kDots) % kDots;
        int shade = 60 + age * 15;
        p.setBrush(QColor(shade, shade + 20 > 255 ? 255 : shade + 20, 220));
        p.setPen(Qt::NoPen);
        double angle = i * 2 * M_PI / kDots;
        p.drawEllipse(centre + QPointF(radius * cos(angle), radius * sin(angle)), 6, 6);
    }
}

void CDialogForWait::closeEvent(QCloseEvent *event)
{
    if (m_bEnding)
        event->accept();
    else
        event->ignore();
}

void CDialogForWait::keyPressEvent(QKeyEvent *event)
{
    // Esc does not end the wait.
    event->accept();
}

void CDialogForWait::reject()
{
    if (m_bEnding)
        QDialog::reject();
}

} // namespace deskview
