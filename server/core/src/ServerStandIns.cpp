#include "ServerStandIns.h"

#include "cv_common.h"

#define STAND_IN(name) cv_debug_print("stand-in: %s is not built yet", name)

int CIPCControlModule::Init() { STAND_IN("CIPCControlModule::Init"); return -1; }
int CIPCControlModule::Uninit() { STAND_IN("CIPCControlModule::Uninit"); return -1; }
int CIPCControlModule::GetNewIPCFromDataBase(const char *, const char *) { STAND_IN("GetNewIPCFromDataBase"); return -1; }
int CIPCControlModule::AddScheduleToCamera() { STAND_IN("AddScheduleToCamera"); return -1; }
int CIPCControlModule::AddMotionScheduleToCamera() { STAND_IN("AddMotionScheduleToCamera"); return -1; }
int CIPCControlModule::ControlIpc(int, int, int, const char *) { STAND_IN("ControlIpc"); return -1; }
int CIPCControlModule::GetPtzPresets(int, PresetEntry *, int) { STAND_IN("GetPtzPresets"); return -1; }
int CIPCControlModule::GetPresetTours(int, TourEntry *, int) { STAND_IN("GetPresetTours"); return -1; }
int CIPCControlModule::GetPresetTour(int, const char *, TourPoint *, int) { STAND_IN("GetPresetTour"); return -1; }
int CIPCControlModule::ModifyPresetTour(int, const char *, const TourPoint *, int) { STAND_IN("ModifyPresetTour"); return -1; }
int CIPCControlModule::AddPresetTour(int, const char *, const TourPoint *, int) { STAND_IN("AddPresetTour"); return -1; }
int CIPCControlModule::SetVideoEncoder(int, const VideoEncoderRecord *) { STAND_IN("SetVideoEncoder"); return -1; }
int CIPCControlModule::SetIpcNetwork(int, const char *, const char *, const char *) { STAND_IN("SetIpcNetwork"); return -1; }
int CIPCControlModule::SearchDevice(const SrvCtrlMsg *) { STAND_IN("SearchDevice"); return -1; }
int CIPCControlModule::SetSaveDir() { STAND_IN("SetSaveDir"); return -1; }
int CIPCControlModule::RestartMailer() { STAND_IN("RestartMailer"); return -1; }
int CIPCControlModule::LoadIpcInfoByOnvif(int) { STAND_IN("LoadIpcInfoByOnvif"); return -1; }

int CPlayBackModule::Init() { STAND_IN("CPlayBackModule::Init"); return -1; }
int CPlayBackModule::Uninit() { STAND_IN("CPlayBackModule::Uninit"); return -1; }
int CPlayBackModule::SinglePlayFile(int, const OpenPlaybackPayload *) { STAND_IN("SinglePlayFile"); return -1; }
int CPlayBackModule::SyncPlayFile(int, const SyncPlaybackPayload *, int *, PlaybackEntry *) { STAND_IN("SyncPlayFile"); return -1; }
int CPlayBackModule::SinglePlayBackCtrl(int, int, int) { STAND_IN("SinglePlayBackCtrl"); return -1; }
int CPlayBackModule::SYNCPlayBackCtrl(int, int, int) { STAND_IN("SYNCPlayBackCtrl"); return -1; }
int CPlayBackModule::DelPlayerByClientID(int) { STAND_IN("DelPlayerByClientID"); return -1; }
