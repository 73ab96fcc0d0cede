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
