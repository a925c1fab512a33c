/*
 * Remembers, under one lock, the window last registered for each dialog slot together with its
 * server id, so other code can find an open dialog.
 */
#include "CDialogRegistry.h"

namespace clientcore {

void CDialogRegistry::Register(DialogSlot slot, QObject *window, int serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Windows[(int)slot] = window;
    m_ServerIds[(int)slot] = serverId;
}

void CDialogRegistry::Unregister(DialogSlot slot, QObject *window)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // A late call from a replaced window leaves the newer one's entry alone.
    if (m_Windows[(int)slot] == window) {
        m_Windows[(int)slot] = nullptr;
        m_ServerIds[(int)slot] = 0;
    }
}

QObject *CDialogRegistry::Get(DialogSlot slot, int *serverId)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    QObject *window = m_Windows[(int)slot].data();
    // Without a window the id reads 0, whatever is still stored.
    if (serverId)
        *serverId = window ? m_ServerIds[(int)slot] : 0;
    return window;
}

} // namespace clientcore
