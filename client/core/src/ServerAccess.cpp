/*
 * Keeps one shared IServerAccess pointer in an atomic, null until SetServerAccess stores one.
 */
#include "ServerAccess.h"

#include <atomic>

namespace clientcore {

namespace {

std::atomic<IServerAccess *> g_Access{nullptr};

} // namespace

void SetServerAccess(IServerAccess *access)
{
    g_Access = access;
}

IServerAccess *GetServerAccess()
{
    return g_Access;
}

} // namespace clientcore
