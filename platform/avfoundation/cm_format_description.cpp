/*
 * Writes a code as text from its highest byte down, so the characters come out in reading order.
 */
#include "platform/avfoundation/cm_format_description.h"

#include <cstdio>

std::string FourCharCodeToString(FourCharCode code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        // 'm' 's' 0x00 0x11 becomes "ms\x00\x11".
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}
