// The server's one control-message queue: SrvCtrlMsg records from the client
// and playback modules to the control thread of CNVRControl.
#ifndef SRV_CTRL_QUEUE_H
#define SRV_CTRL_QUEUE_H

#include "CCtrlMsgContainer.h"
#include "SrvCtrlMsg.h"

class CSrvCtrlMsgContainer : public CCtrlMsgContainer {
public:
    ~CSrvCtrlMsgContainer() override { ClearCtrlMsg(); }

protected:
    void ReleaseCtrlMsg(void *pMsg) override { FreeSrvCtrlMsg((SrvCtrlMsg *)pMsg); }
};

extern CSrvCtrlMsgContainer g_CtrlMsgContainer;

#endif
