/*
 * Helpers over byte buffers: digest and hex text are forwarded to the digest functions, the rest
 * is done byte by byte here. dataWithData works on a copy through xorWith, and applying the same
 * byte twice restores the data.
 */
#include "app/Categories/NSData+KZ.h"

#include "platform/network/digest.h"

NSData md5Hash(const NSData& data) {
    return md5Digest(data);
}

std::string hexDescription(const NSData& data, bool upperCase) {
    return hexString(data, upperCase);
}

NSData dataWithDatas(const std::vector<NSData>& blocks) {
    NSData joined;
    for (const NSData& block : blocks) joined.insert(joined.end(), block.begin(), block.end());
    return joined;
}

void xorWith(NSData& data, std::uint8_t byte) {
    for (std::uint8_t& b : data) b ^= byte;
}

NSData dataWithData(const NSData& data, std::uint8_t byte) {
    NSData copy = data;
    xorWith(copy, byte);
    return copy;
}

std::string utf8TextFromLatin1Data(const NSData& data) {
    std::string text;
    text.reserve(data.size());
    for (std::uint8_t byte : data) {
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            // Latin-1 bytes equal the code points up to U+00FF, which take two bytes in UTF-8 from
            // 0x80 on: 0xE9 gives 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}
