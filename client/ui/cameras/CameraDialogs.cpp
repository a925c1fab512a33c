/*
 * Builds the camera sheet with the pages an add or an edit needs, runs it modally and reports its
 * result together with whether a camera was written. The add sheet gets all three pages, the edit
 * sheet the one chosen by the camera's type. AnnounceCameraEdit is a separate step for the caller
 * after an edit.
 */
#include "CameraDialogs.h"

#include "CCameraSheet.h"
#include "CMainFrame.h"
#include "COnvifPage.h"
#include "CQmPage.h"
#include "CRTSPPage.h"

namespace clientui {

namespace {

CameraSheetOutcome RunSheet(CCameraSheet &sheet)
{
    sheet.SetActivePage(0);
    CameraSheetOutcome outcome;
    outcome.result = sheet.exec();
    outcome.ipcChanged = sheet.IpcChanged();
    return outcome;
}

} // namespace

CameraSheetPage CameraSheetPageOf(int ipcType)
{
    return ipcType == 1 ? CAMERA_PAGE_ONVIF : ipcType == 0 ? CAMERA_PAGE_RTSP : CAMERA_PAGE_OWN;
}

CCameraPage *MakeCameraPage(CameraSheetPage kind, CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId)
{
    switch (kind) {
    case CAMERA_PAGE_OWN:
        return new CQmPage(sheet, frame, serverId);
    case CAMERA_PAGE_ONVIF:
        return new COnvifPage(sheet, frame, serverId);
    case CAMERA_PAGE_RTSP:
    default:
        return new CRTSPPage(sheet, frame, serverId);
    }
}

CameraSheetOutcome RunCameraAddSheet(clientcore::CMainFrame &frame, int serverId, QWidget *parent)
{
    CCameraSheet sheet(QString::fromUtf8("Camera Infomation"), 1, 0, true, parent);
    // The order counts: the RTSP page must land at index 2, RTSP_PAGE_ADD_INDEX, or its OnApply
    // would return without adding.
    for (CameraSheetPage kind : {CAMERA_PAGE_OWN, CAMERA_PAGE_ONVIF, CAMERA_PAGE_RTSP})
        sheet.AddPage(MakeCameraPage(kind, sheet, frame, serverId));
    return RunSheet(sheet);
}

CameraSheetOutcome RunCameraEditSheet(clientcore::CMainFrame &frame, int serverId, int ipcId, int ipcType,
                                      QWidget *parent)
{
    CCameraSheet sheet(QString::fromUtf8("Camera Infomation"), 0, ipcId, false, parent);
    sheet.AddPage(MakeCameraPage(CameraSheetPageOf(ipcType), sheet, frame, serverId));
    return RunSheet(sheet);
}

void AnnounceCameraEdit(clientcore::CMainFrame &frame, int serverId, int ipcId, int channelId, bool changed)
{
    // Done even when nothing changed; the channel update and the message to the server depend on
    // changed.
    frame.Devices().ReloadDevInfo(serverId);
    if (!changed)
        return;
    const int channel = frame.LocalDB().DBGetNvrChannelIDByIpcIDandNvrID(ipcId, serverId);
    // Zero or less means no channel was found for the camera, so the caller's channel is used.
    frame.Devices().ChannelUpdate(channel > 0 ? channel : channelId);
    frame.Link().SendIpcChangedMsgToServer(serverId);
}

} // namespace clientui
