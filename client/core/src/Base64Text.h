// Base64 of the stored secrets (sealed passwords, password hashes).
#ifndef CLIENTCORE_BASE64TEXT_H
#define CLIENTCORE_BASE64TEXT_H

#include <string>
#include <vector>

namespace clientcore {

std::string Base64(const std::vector<unsigned char> &data);
// False for text that is not whole base64 (empty, a length not a multiple of 4, other characters).
bool Unbase64(const char *text, std::vector<unsigned char> *out);

} // namespace clientcore

#endif
