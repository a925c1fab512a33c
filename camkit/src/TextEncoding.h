// The encoders of the camera CGI: values into a query, passwords, overlay
// texts, and Base64 for the uploads' Basic authorisation. Text is UTF-8.
#pragma once

#include <string>

namespace camkit {

// Longest UTF-8 text the password and overlay encoders take.
constexpr size_t kMaxEncodedSource = 5120;

// Every byte as "%" and two upper-case hex digits. Returns out, or nullptr when
// text is missing or longer than kMaxEncodedSource bytes, or the result does
// not fit in outSize - 1 characters (out is cleared first).
char *UrlEncodeUtf8(const char *text, char *out, int outSize);

// Every byte as %XX (no length limit): passwords in a query.
std::string EncodeEveryByte(const std::string &text);

// A text value in a query: RFC 3986's unreserved characters stay, every other
// byte becomes %XX. So "&", "#", "=", "?" and "+" in a value cannot end it.
std::string EncodeQueryValue(const std::string &text);

// An overlay text: "!", "@", "$", "*", "(", ")", ":", "/", ";", "'" and "."
// stay, every other byte becomes %XX. false when text is missing or longer
// than kMaxEncodedSource bytes.
bool OsdTextEncode(const char *text, std::string *out);

// Standard Base64 with "=" fill; a calloc'd text the caller frees with free(),
// nullptr when data is missing.
char *Base64Encode(int length, const unsigned char *data);

} // namespace camkit
