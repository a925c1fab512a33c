/*
 * Checks dotted IPv4 text and converts netmasks to prefix lengths and back. MaskToPrefix accepts
 * only what IsDottedIPv4 lets through, and PrefixToMask is its inverse for 0 to 32. The functions
 * share no state.
 */
#include "NetText.h"

#include <arpa/inet.h>
#include <stdint.h>

namespace onvifcore {

bool IsDottedIPv4(const std::string &text)
{
    size_t i = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            i++;
        }
        size_t start = i;
        int value = 0;
        // Stops after three digits; a fourth is then neither a dot nor the end, and the text
        // fails.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            value = value * 10 + (text[i++] - '0');
        // No empty part, none above 255, no leading zero ("010" reads as octal elsewhere).
        if (i == start || value > 255 || (i - start > 1 && text[start] == '0'))
            return false;
    }
    return i == text.size();
}

bool MaskToPrefix(const std::string &mask, int *prefix)
{
    struct in_addr addr;
    if (!IsDottedIPv4(mask) || inet_pton(AF_INET, mask.c_str(), &addr) != 1)
        return false;
    uint32_t bits = ntohl(addr.s_addr);
    // Contiguous ones from the top: the inverse plus one is a power of two.
    uint32_t inverse = ~bits;
    if ((inverse & (inverse + 1)) != 0)
        return false;
    int n = 0;
    while (n < 32 && (bits & (0x80000000u >> n)))
        n++;
    *prefix = n;
    return true;
}

std::string PrefixToMask(int prefix)
{
    if (prefix < 0 || prefix > 32)
        return "";
    // Shifting 32 bits by 32 is undefined, so prefix 0 is handled apart. Prefix 20 shifts by 12
    // and gives 255.255.240.0.
    uint32_t bits = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    struct in_addr addr;
    addr.s_addr = htonl(bits);
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

} // namespace onvifcore
