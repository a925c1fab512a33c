/*
 * Registers the row and answer types with Qt's meta-type system, which queued signals need to
 * carry them between threads; call_once runs the list once however often it is called.
 */
#include "ClientEventTypes.h"

#include <mutex>

namespace clientcore {

void RegisterClientEventTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<NvrChannelRow>();
        qRegisterMetaType<ServerInfoAnswer>();
        qRegisterMetaType<PlaybackTimeAnswer>();
        qRegisterMetaType<AutoLoginInfoAnswer>();
        qRegisterMetaType<LogicalDrivesAnswer>();
        qRegisterMetaType<PresetListAnswer>();
        qRegisterMetaType<TourListAnswer>();
        qRegisterMetaType<TourPointsAnswer>();
    });
}

} // namespace clientcore
