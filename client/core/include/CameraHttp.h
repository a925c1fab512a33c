// One-shot HTTP requests the live view sends to a camera's CGI: its model
// (talk and relay are offered only for the maker's own cameras) and its
// alarm-output relay.
#ifndef CAMERAHTTP_H
#define CAMERAHTTP_H

#include <string>

struct IpcDevInfo;

namespace clientcore {

// GET of url with the camera's credentials given to the HTTP layer (never in
// the URL); at most size - 1 bytes of the reply into buffer, zero-terminated.
// 0 on a 200 answer, -1 otherwise (time-outs 2.5 s).
int CameraHttpGet(const std::string &url, const std::string &user, const std::string &password, char *buffer,
                  int size);

// The camera's model from its CGI, else the row's MModel.
std::string QueryCameraModel(const IpcDevInfo &camera);
// Talk and relay are for cameras whose model begins with "RE-Z".
bool IsOwnMakerModel(const std::string &model);
// The relay's idle state asked of the camera: 0 relay on, 1 off, -1 unknown.
int QueryRelayState(const IpcDevInfo &camera);
// Sets the relay on (1) or off (0); 0 when the camera answered 200, else -1.
int SetRelayState(const IpcDevInfo &camera, int on);

} // namespace clientcore

#endif
