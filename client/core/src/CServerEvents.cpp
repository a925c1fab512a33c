/*
 * Registers the client event types when a CServerEvents object is constructed.
 */
#include "CServerEvents.h"

namespace clientcore {

CServerEvents::CServerEvents(QObject *parent) : QObject(parent)
{
    RegisterClientEventTypes();
}

} // namespace clientcore
