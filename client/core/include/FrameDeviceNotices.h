// The frame's handlers of the group and server changes the Configuration
// page's dialogs make: its device service, which stores nothing more and
// announces each change on the device events.
#ifndef CLIENTCORE_FRAMEDEVICENOTICES_H
#define CLIENTCORE_FRAMEDEVICENOTICES_H

#include "CDeviceService.h"
#include "CMainFrame.h"
#include "ServerGroups.h"

namespace clientcore {

class CFrameDeviceNotices : public IDeviceNotices {
public:
    explicit CFrameDeviceNotices(CMainFrame &frame) : m_Frame(frame) {}
    void AddDevice(int s, int g) override { m_Frame.Devices().AddDevice(s, g); }
    void ModifyDevice(int s) override { m_Frame.Devices().ModifyDevice(s); }
    void MoveDevice(int s, int from, int to) override { m_Frame.Devices().MoveDevice(s, from, to); }
    void DeleteDevice(int s, int g) override { m_Frame.Devices().DeleteDevice(s, g); }
    void AddGroup(int g, const std::string &n) override { m_Frame.Devices().AddGroup(g, n); }
    void RenameGroup(int g, const std::string &n) override { m_Frame.Devices().RenameGroup(g, n); }
    void DeleteGroup(int g) override { m_Frame.Devices().DeleteGroup(g); }

private:
    CMainFrame &m_Frame;
};

} // namespace clientcore

#endif
