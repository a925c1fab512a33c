// The server's table of relayed cameras: creates them, finds them by id,
// deletes them, drives their timers and applies settings to all at once.
#ifndef STREAMRELAY_STREAMRELAY_MANAGER_H
#define STREAMRELAY_STREAMRELAY_MANAGER_H

#include <wchar.h>

#include "Streamrelay.h"
#include "StreamrelayExport.h"
#include "cv_common.h"

namespace streamrelay {

class STREAMRELAY_API CStreamrelayManager {
public:
    CStreamrelayManager();
    ~CStreamrelayManager();
    CStreamrelayManager(const CStreamrelayManager&) = delete;
    CStreamrelayManager& operator=(const CStreamrelayManager&) = delete;

    // NULL when a camera of that id exists; the check and the append are one step.
    CStreamrelay* AddCamera(int nIpcID, const char* pMainName, const char* pSubName, int nIndex,
                            const wchar_t* pName, const char* pIP, const char* pUser, const char* pPassword);
    // The pointer stays valid until that camera is deleted.
    CStreamrelay* GetIpCamera(int nIpcID);
    int DelIpCamera(int nIpcID);
    int DelAllIpCamera();
    // Called by the server's timer thread every 50 ms.
    int OnTimer();
    // The folder as UTF-8 text.
    int StartAllCameraSave(const char* pFolder);
    int StopAllCameraSave();
    int ResetAllCameraSave();
    // Every camera's segment length (m_nSaveAviMaxDuration) becomes nMinutes x 60
    // seconds, set under that camera's lock. Callers hold no camera's lock.
    int UpdateRecordLength(int nMinutes);

private:
    cv_list_t* m_pCameraList;
    cv_mutex_t* m_hListMutex;
};

} // namespace streamrelay

// Text conversions for the server, plain C functions. Code pages are ignored:
// text is UTF-8. The number of wide characters written, terminator included; 0
// when a pointer is NULL, the text is empty or it does not fit.
extern "C" STREAMRELAY_API int Multibyte_2_Widechar(int nCodePage, const char* pText, wchar_t* pWide,
                                                    int nWideSize);
// The number of bytes written, terminator included; 0 when a pointer is NULL,
// the text is empty or it does not fit into nTextSize - 1 bytes. With bEscape a
// backslash goes before every backslash and single quote.
extern "C" STREAMRELAY_API int Widechar_2_Multibyte(int nCodePage, const wchar_t* pWide, char* pText,
                                                    int nTextSize, int bEscape);

#endif
