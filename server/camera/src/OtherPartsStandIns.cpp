// Stand-ins for the camera module's ONVIF information (stream URLs, camera
// settings), ONVIF checks and device search, and PTZ control, which are not
// built here. Cameras given by their RTSP URLs need none of them.
#include <atomic>

#include "CIPCControlModule.h"
#include "Streamrelay.h"
#include "StreamrelayNames.h"

#define STAND_IN(name) cv_debug_print("not built: %s stand-in returns -1\n", name)

int CIPCControlModule::GetIPCURLByOnvif(IpcDevInfo *pRow)
{
    cv_debug_print("not built: GetIPCURLByOnvif(id:%d) stand-in returns -1\n", pRow ? pRow->MIPCID : -1);
    return -1;
}

int CIPCControlModule::LoadIpcInfoByOnvif(CStreamrelay *pCamera)
{
    return LoadIpcInfoByOnvif(pCamera ? pCamera->m_nIpcID : -1);
}

int CIPCControlModule::LoadIpcInfoByOnvif(int nIPCID)
{
    cv_debug_print("not built: LoadIpcInfoByOnvif(id:%d) stand-in returns -1\n", nIPCID);
    return -1;
}

int CIPCControlModule::ChkOvf()
{
    // Called every second: said once.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        STAND_IN("ChkOvf");
    return -1;
}

int CIPCControlModule::ControlIpc(int, int, int, const char *) { STAND_IN("ControlIpc"); return -1; }
int CIPCControlModule::GetPtzPresets(int, PresetEntry *, int) { STAND_IN("GetPtzPresets"); return -1; }
int CIPCControlModule::GetPresetTours(int, TourEntry *, int) { STAND_IN("GetPresetTours"); return -1; }
int CIPCControlModule::GetPresetTour(int, const char *, TourPoint *, int) { STAND_IN("GetPresetTour"); return -1; }
int CIPCControlModule::ModifyPresetTour(int, const char *, const TourPoint *, int)
{
    STAND_IN("ModifyPresetTour");
    return -1;
}
int CIPCControlModule::AddPresetTour(int, const char *, const TourPoint *, int) { STAND_IN("AddPresetTour"); return -1; }
int CIPCControlModule::SetVideoEncoder(int, const VideoEncoderRecord *) { STAND_IN("SetVideoEncoder"); return -1; }
int CIPCControlModule::SetIpcNetwork(int, const char *, const char *, const char *)
{
    STAND_IN("SetIpcNetwork");
    return -1;
}
int CIPCControlModule::SearchDevice(const SrvCtrlMsg *) { STAND_IN("SearchDevice"); return -1; }
