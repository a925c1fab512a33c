// The two rights checks before a camera of a server changes: the client user
// (CheckCmsUserRight) and the client's account on that server (CheckUserRight).
#ifndef CLIENTUI_CAMERARIGHTS_H
#define CLIENTUI_CAMERARIGHTS_H

class QWidget;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

// 1 allowed; 0 refused after the message. An account whose row cannot be
// read has no rights (it does not pass as the administrator).
int MayChangeServerCameras(clientcore::CMainFrame &frame, int serverId, QWidget *parent);

} // namespace clientui

#endif
