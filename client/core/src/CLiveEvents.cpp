/*
 * Calls RegisterClientEventTypes as the object is built, before its signals can be connected.
 */
#include "CLiveEvents.h"

namespace clientcore {

CLiveEvents::CLiveEvents(QObject *parent) : QObject(parent)
{
    RegisterClientEventTypes();
}

} // namespace clientcore
