// The records that the client's event objects carry by value, declared to Qt
// so that queued connections copy them.
#ifndef CLIENTEVENTTYPES_H
#define CLIENTEVENTTYPES_H

#include <QMetaType>

#include "ClientProtocol.h"
#include "DBRecords.h"

Q_DECLARE_METATYPE(NvrChannelRow)
Q_DECLARE_METATYPE(ServerInfoAnswer)
Q_DECLARE_METATYPE(PlaybackTimeAnswer)
Q_DECLARE_METATYPE(AutoLoginInfoAnswer)
Q_DECLARE_METATYPE(LogicalDrivesAnswer)
Q_DECLARE_METATYPE(PresetListAnswer)
Q_DECLARE_METATYPE(TourListAnswer)
Q_DECLARE_METATYPE(TourPointsAnswer)

namespace clientcore {

// Registers the types above once; the event objects call it.
void RegisterClientEventTypes();

} // namespace clientcore

#endif
