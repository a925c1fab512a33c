// The WS-Security UsernameToken with a password digest, as cameras check it:
// Base64(SHA-1(nonce + created + password)), the nonce fresh for every request
// and created the camera's own time. Pure functions but the random nonce.
#ifndef ONVIFCORE_WS_SECURITY_H
#define ONVIFCORE_WS_SECURITY_H

#include <time.h>

#include <string>

namespace onvifcore {

class SoapRequest;

std::string Base64Encode(const std::string &bytes);
// Empty on a bad text.
std::string Base64Decode(const std::string &text);

// "2024-05-01T12:00:00Z" of a UTC time.
std::string FormatUtc(time_t t);
// The digest of a raw nonce, the created text and the password.
std::string PasswordDigest(const std::string &nonce, const std::string &created, const std::string &password);
// 16 random bytes; empty when the system gives none.
std::string NewNonce();

// Puts the Security header for user and password into the request, created
// at cameraTime. false when no nonce could be made.
bool AddUsernameToken(SoapRequest &request, const std::string &user, const std::string &password, time_t cameraTime);

} // namespace onvifcore

#endif
