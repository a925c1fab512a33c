/*
 * Builds the shared camera page with the ONVIF traits and gives it IDD_ONVIF_PAGE.
 */
#include "COnvifPage.h"

#include "UiCommon.h"

namespace clientui {

COnvifPage::COnvifPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId)
    : CQmPage(sheet, frame, serverId, clientcore::CAMERA_KIND_ONVIF)
{
    SetCtrlId(this, IDD_ONVIF_PAGE);
}

} // namespace clientui
