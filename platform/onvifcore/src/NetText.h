// Dotted IPv4 texts and masks as the camera's network settings need them.
#ifndef ONVIFCORE_NET_TEXT_H
#define ONVIFCORE_NET_TEXT_H

#include <string>

namespace onvifcore {

// Four decimal parts 0 to 255 separated by dots, nothing else.
bool IsDottedIPv4(const std::string &text);
// The prefix length of a contiguous mask ("255.255.255.0" gives 24); false for
// a text that is not a mask.
bool MaskToPrefix(const std::string &mask, int *prefix);
// "255.255.255.0" for 24; empty outside 0 to 32.
std::string PrefixToMask(int prefix);

} // namespace onvifcore

#endif
