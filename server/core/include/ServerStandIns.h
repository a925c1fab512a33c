// Stand-in for the module the server control starts that is not built yet:
// the playback module. Each call does
// nothing but write one debug line and return the failure value of its
// interface (-1, or NULL). They keep the interfaces the control calls, so the
// real modules replace this header.
#ifndef SERVER_STAND_INS_H
#define SERVER_STAND_INS_H

#include "ClientProtocol.h"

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
