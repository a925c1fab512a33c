// Stand-ins for the modules the server control starts that are not built yet:
// the camera module and the playback module. Each call does
// nothing but write one debug line and return the failure value of its
// interface (-1, or NULL). They keep the interfaces the control calls, so the
// real modules replace this header.
#ifndef SERVER_STAND_INS_H
#define SERVER_STAND_INS_H

#include "ClientProtocol.h"

class CNVRControl;

class CIPCControlModule {
public:
    explicit CIPCControlModule(CNVRControl *pControl) : m_pControl(pControl) {}
    virtual ~CIPCControlModule() {}
    int Init();
    int Uninit();
    int GetNewIPCFromDataBase(const char *szUser, const char *szIP);
    int AddScheduleToCamera();
    int AddMotionScheduleToCamera();
    int ControlIpc(int nIPCID, int nAction, int nValue, const char *szParam);
    int GetPtzPresets(int nIPCID, PresetEntry *entries, int nCapacity);
    int GetPresetTours(int nIPCID, TourEntry *entries, int nCapacity);
    int GetPresetTour(int nIPCID, const char *szTourName, TourPoint *points, int nCapacity);
    int ModifyPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount);
    int AddPresetTour(int nIPCID, const char *szTourName, const TourPoint *points, int nCount);
    int SetVideoEncoder(int nIPCID, const VideoEncoderRecord *rec);
    int SetIpcNetwork(int nIPCID, const char *szAddress, const char *szMask, const char *szGateway);
    int SearchDevice(const SrvCtrlMsg *msg);
    int SetSaveDir();
    int RestartMailer();
    int LoadIpcInfoByOnvif(int nIPCID);

private:
    CNVRControl *m_pControl;
};

class CPlayBackModule {
public:
    virtual ~CPlayBackModule() {}
    int Init();
    int Uninit();
    // The player slot, or -1.
    int SinglePlayFile(int nClientID, const OpenPlaybackPayload *req);
    int SyncPlayFile(int nClientID, const SyncPlaybackPayload *req, int *pCount, PlaybackEntry *result);
    int SinglePlayBackCtrl(int nClientID, int nView, int nCode);
    int SYNCPlayBackCtrl(int nClientID, int nCode, int nView);
    int DelPlayerByClientID(int nClientID);
};

#endif
