/*
 * Defines the CPlayBackModule methods so that each logs its name and returns -1. None reads its
 * arguments or writes through its pointers, so SyncPlayFile leaves the caller's output values just
 * as they were.
 */
#include "ServerStandIns.h"

#include "cv_common.h"

#define STAND_IN(name) cv_debug_print("stand-in: %s is not built yet", name)

int CPlayBackModule::Init() { STAND_IN("CPlayBackModule::Init"); return -1; }
int CPlayBackModule::Uninit() { STAND_IN("CPlayBackModule::Uninit"); return -1; }
int CPlayBackModule::SinglePlayFile(int, const OpenPlaybackPayload *) { STAND_IN("SinglePlayFile"); return -1; }
int CPlayBackModule::SyncPlayFile(int, const SyncPlaybackPayload *, int *, PlaybackEntry *) { STAND_IN("SyncPlayFile"); return -1; }
int CPlayBackModule::SinglePlayBackCtrl(int, int, int) { STAND_IN("SinglePlayBackCtrl"); return -1; }
int CPlayBackModule::SYNCPlayBackCtrl(int, int, int) { STAND_IN("SYNCPlayBackCtrl"); return -1; }
int CPlayBackModule::DelPlayerByClientID(int) { STAND_IN("DelPlayerByClientID"); return -1; }
