/*
 * Holds the desktop's screen saver off over the session D-Bus while video is shown. The cookie
 * from Inhibit doubles as the state: nonzero means held off, and UnInhibit hands it back.
 */
#include "ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "ClientDebugPrint.h"

namespace clientui {

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
// Milliseconds. call() blocks for the reply, so this bounds the caller's wait.
const int kCallMs = 2000;

} // namespace

CScreenSaverInhibit::~CScreenSaverInhibit()
{
    SetVideoShown(false);
}

void CScreenSaverInhibit::SetVideoShown(bool shown)
{
    // A repeated state ends here, which pairs each Inhibit with one UnInhibit. After a refusal the
    // cookie is still 0, so the next call with true tries again.
    if (shown == (m_nCookie != 0))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (shown && !m_bSaid) {
            m_bSaid = true;
            clientcore::ClientDebugPrint(1, "screen saver: no session bus, it is not held off");
        }
        return;
    }
    QDBusInterface saver(kService, kPath, kService, bus);
    saver.setTimeout(kCallMs);
    if (shown) {
        QDBusReply<unsigned> reply = saver.call("Inhibit", QString("deskview"), QString("showing live video"));
        if (reply.isValid() && reply.value() != 0) {
            m_nCookie = reply.value();
        } else if (!m_bSaid) {
            m_bSaid = true;
            clientcore::ClientDebugPrint(1, "screen saver: Inhibit refused: %s",
                             reply.error().message().toUtf8().constData());
        }
        return;
    }
    saver.call("UnInhibit", m_nCookie);
    m_nCookie = 0;
}

} // namespace clientui
