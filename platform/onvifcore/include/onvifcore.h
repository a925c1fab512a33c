// The ONVIF client: include this one header. The classes keep the names the
// programs know them by.
#ifndef ONVIFCORE_H
#define ONVIFCORE_H

#include "onvifcore/CDeviceMgr.h"
#include "onvifcore/CImage.h"
#include "onvifcore/CMedia.h"
#include "onvifcore/CPtzMgr.h"
#include "onvifcore/OnvifRecords.h"

namespace onvifcore {
// Time-outs of objects made from now on (defaults: connect 3000 ms, total
// 8000 ms). Values below 1 are ignored.
ONVIFCORE_API void SetDefaultTimeouts(int nConnectMs, int nTotalMs);
// Whether the camera answered the last request sent on this thread (an
// answer with a fault counts). After a failed call, false means the camera
// could not be reached or fell silent: a caller bounding its work by the
// time-outs stops there rather than trying the camera again.
ONVIFCORE_API bool LastRequestAnswered();
} // namespace onvifcore

using onvifcore::CDeviceMgr;
using onvifcore::CImage;
using onvifcore::CMedia;
using onvifcore::CPtzMgr;
using onvifcore::FocusMoveInfo;
using onvifcore::FocusOption;
using onvifcore::ImagingInfo;
using onvifcore::ImagingOption;
using onvifcore::Media;
using onvifcore::Network;
using onvifcore::PresetInfo;
using onvifcore::PresetTourInfo;
using onvifcore::Qm_DeviceInfo;
using onvifcore::Qm_Namespace;
using onvifcore::TourInfo;

#endif
