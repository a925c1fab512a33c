/*
 * Registers the client event types whenever a device event object is constructed.
 */
#include "CDeviceEvents.h"

namespace clientcore {

CDeviceEvents::CDeviceEvents(QObject *parent) : QObject(parent)
{
    RegisterClientEventTypes();
}

} // namespace clientcore
