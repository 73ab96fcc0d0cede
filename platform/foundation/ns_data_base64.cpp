/*
 * Encodes bytes as Base64 and decodes them strictly. Both directions pass through a 24-bit number
 * that holds three bytes or four 6-bit digits.
 */
#include "platform/foundation/ns_data_base64.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64EncodedString(const NSData& data) {
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Filling with '='
    // means the tail only overwrites the digits it has.
    std::string out((data.size() + 2) / 3 * 4, '=');
    char* digit = out.data();
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // "Man" is 77, 97, 110, which splits into the digits 19, 22, 5, 46 and gives "TWFu".
        const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        *digit++ = kBase64Alphabet[v >> 18 & 63];
        *digit++ = kBase64Alphabet[v >> 12 & 63];
        *digit++ = kBase64Alphabet[v >> 6 & 63];
        *digit++ = kBase64Alphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        // The padding is already in place.
        const unsigned v = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
        *digit++ = kBase64Alphabet[v >> 18 & 63];
        *digit++ = kBase64Alphabet[v >> 12 & 63];
        if (rest == 2) *digit = kBase64Alphabet[v >> 6 & 63];
    }
    return out;
}

std::optional<NSData> dataFromBase64EncodedString(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    NSData out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool lastGroup = i + 4 == text.size();
        int pad = 0;
        unsigned v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // Padding is accepted only in the last two places of the last group.
            if (c == '=' && lastGroup && j >= 2) {
                ++pad;
                // Shifting in zeros keeps the real bytes at the same bit positions as in a full
                // group.
                v <<= 6;
                continue;
            }
            int digit = base64Digit(c);
            // Also refuses a digit after padding, as in "QQ=A".
            if (digit < 0 || pad > 0) return std::nullopt;
            v = v << 6 | static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        // Each '=' stands for one byte less: "QQ==" yields just "A".
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}
