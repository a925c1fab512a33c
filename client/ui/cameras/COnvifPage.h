// The camera page of ONVIF cameras: the own-protocol page's steps with the
// ONVIF traits (its sheet index, an editable company, longer limits, type 1
// rows with "ONVIF Device").
#ifndef CLIENTUI_CONVIFPAGE_H
#define CLIENTUI_CONVIFPAGE_H

#include "CQmPage.h"

namespace clientui {

class COnvifPage : public CQmPage {
    Q_OBJECT

public:
    COnvifPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId);
};

} // namespace clientui

#endif
