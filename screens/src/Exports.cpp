// The exported functions: each checks that it runs on the GUI thread, where
// Qt's screens and widgets live, before it reaches the manager.
#include <QCoreApplication>
#include <QThread>

#include <string.h>

#include "CDisplayManager.h"
#include "screens.h"

using screens::g_DisplayManager;

namespace {

bool OnGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Before the application object exists there is no GUI thread to compare with, and the answer
    // is false.
    return app && QThread::currentThread() == app->thread();
}

} // namespace

extern "C" {

int GetMonitorCount()
{
    if (!OnGuiThread())
        return 0;
    g_DisplayManager.Refresh();
    // Refresh has marked the list as built, so Count only reads its size and does not enumerate a
    // second time.
    return g_DisplayManager.Count();
}

int GetPrimaryMonitorIndex()
{
    if (!OnGuiThread())
        return 0;
    return g_DisplayManager.PrimaryIndex();
}

void GetMonitorName(char *name, int index)
{
    if (!name || !OnGuiThread())
        return;
    const screens::CDisplayInterface *d = g_DisplayManager.Display(index);
    if (!d)
        return;
    const std::string &s = d->DeviceName();   // at most SCREENS_NAME_SIZE - 1 bytes
    // The extra byte is the terminating zero. A name of 31 bytes fills a buffer of 32 exactly; a
    // shorter one leaves the rest of the buffer untouched.
    memcpy(name, s.c_str(), s.size() + 1);
}

int GetWindowRectByIndex(QWidget *, QRect *rect, int index)
{
    if (!rect || !OnGuiThread())
        return 0;
    return g_DisplayManager.MonitorRect(index, rect) ? 1 : 0;
}

int CenterWindow(QWidget *window, int index, bool useWorkArea)
{
    if (!OnGuiThread())
        return 0;
    return g_DisplayManager.CenterWindowOn(window, index, useWorkArea, 1);
}

int ShowWindowByCenterPrimaryScreen(QWidget *window, int verticalMode)
{
    if (!OnGuiThread())
        return 0;
    const int primary = g_DisplayManager.PrimaryIndex();
    // This check must come before the call: CenterWindowOn takes a negative index for the virtual
    // screen and would centre the window there instead of failing.
    if (primary < 1)
        return 0;
    return g_DisplayManager.CenterWindowOn(window, primary, false, verticalMode);
}

bool ShowWindowByFullScreen(QWidget *window, bool full, int index)
{
    if (!OnGuiThread())
        return false;
    return g_DisplayManager.SetFullScreen(window, full, index);
}

bool ShowWindowByFullScreenEx(QWidget *first, QWidget *second)
{
    if (!OnGuiThread())
        return false;
    return g_DisplayManager.SetFullScreenPair(first, second);
}

bool SetScreenSource(screens::IScreenSource *source)
{
    if (!OnGuiThread())
        return false;
    // The manager keeps the bare pointer and does not own it. Nothing is enumerated until a later
    // call needs the list.
    g_DisplayManager.SetSource(source);
    return true;
}

} // extern "C"
