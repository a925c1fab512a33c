#include "CameraDialogs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "CCameraSheet.h"
#include "CRTSPPage.h"
#include "ClientDebugPrint.h"

namespace clientui {

namespace {

// Stands where a page is not built yet: shows what comes, writes nothing.
class CPendingCameraPage : public CCameraPage {
public:
    CPendingCameraPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, const char *caption)
        : CCameraPage(sheet, frame, serverId), m_Caption(caption)
    {
        QVBoxLayout *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString("The %1 page comes here.").arg(m_Caption), this));
    }
    QString Caption() const override { return m_Caption; }
    bool OnInitDialog() override { return true; }
    bool OnApply() override { return true; }

private:
    QString m_Caption;
};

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
        return new CPendingCameraPage(sheet, frame, serverId, "QMSP");
    case CAMERA_PAGE_ONVIF:
        return new CPendingCameraPage(sheet, frame, serverId, "ONVIF");
    case CAMERA_PAGE_RTSP:
    default:
        return new CRTSPPage(sheet, frame, serverId);
    }
}

CameraSheetOutcome RunCameraAddSheet(clientcore::CMainFrame &frame, int serverId, QWidget *parent)
{
    CCameraSheet sheet(QString::fromUtf8("Camera Infomation"), 1, 0, true, parent);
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

void RunCameraSearch(clientcore::CMainFrame &, int serverId, QWidget *)
{
    clientcore::ClientDebugPrint(1, "camera search of server %d (not built yet)", serverId);
}

void RunVideoSetting(clientcore::CMainFrame &, int serverId, int ipcId, QWidget *)
{
    clientcore::ClientDebugPrint(1, "video settings of camera %d on server %d (not built yet)", ipcId, serverId);
}

} // namespace clientui
