// The road of every camera setting: one HTTP GET to the camera's CGI (vb.htm or
// admin.cgi), answered by lines "OK key=value". Requests go through libcurl,
// each on a connection of its own, after a TCP reachability test.
#pragma once

#include <string>

#include "SdkState.h"

namespace camkit {

enum class Platform { Ti, Amba, Hisi };

// 1 when ip:port (IPv4 text) takes a TCP connection within 2 s, else 0.
int TestTcpConnect(const char *ip, int port);

// Sends one CGI request for the login and reads the reply to its end, at most
// replySize - 1 bytes of it. text is the query a family built: for vb.htm it
// travels with the login's "user" and "pwd" parameters (after "language=ie"
// when it starts with "&"), for admin.cgi as it stands. Tabs and every other
// byte of text go out as they are. 0, or -1 with code 5 (unreachable), 3 (the
// 401 page or status), 12 (the 404 page or status), or no code (any other
// status but 200, a transport failure, a text over CAMKIT_MAX_REQUEST).
int CgiRequest(const CameraLogin &login, const std::string &text, std::string *reply, int replySize,
               bool admin = false);

// The value after the first occurrence of pattern in reply, up to terminator
// or the end; -1 when the pattern does not occur. With atLineStart the pattern
// counts only at the start of the reply or of a line, so a value holding
// "OK key=" text cannot pose as another key. A trailing "\r" is dropped.
bool FindCgiValue(const std::string &reply, const std::string &pattern, char terminator, bool atLineStart,
                  std::string *value);

// The camera's main RTSP port, or -1.
int GetMainRtspPort(const CameraLogin &login);

// The platform letter is the model's last character: A Amba, B Hisi, else TI.
int IsAmbaModel(const char *model);
int IsHisiModel(const char *model);
int IsTiModel(const char *model);
Platform PlatformOfModel(const std::string &model);

// The product-model query: 0 with the platform (and the model text), or -1
// when the request failed or the reply was empty.
int QueryPlatform(const CameraLogin &login, Platform *platform, std::string *model = nullptr);

// libcurl's connect and whole-request limits (tests shorten them).
void SetCgiTimeouts(int connectMs, int totalMs);

// libcurl's process-wide start, once.
void EnsureCurl();

} // namespace camkit
