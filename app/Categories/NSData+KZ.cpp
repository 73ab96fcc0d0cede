#include "app/Categories/NSData+KZ.h"

#include <openssl/evp.h>

NSData md5Hash(const NSData& data) {
    NSData digest(16);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    digest.resize(length);
    return digest;
}

std::string hexDescription(const NSData& data, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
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
