/*
 * Creates random UUIDs and converts them between 16 bytes and text; parsing accepts either letter
 * case and any version, while output is upper-case.
 */
#include "platform/foundation/ns_uuid.h"

#include <cctype>
#include <cstdio>

#include "platform/foundation/secure_random.h"

NSUUID::NSUUID() {
    secureRandomBytes(bytes_.data(), bytes_.size());
    // Only the top four bits are replaced, so 0xAB becomes 0x4B.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
    // Here the top two bits are fixed: 0xFF becomes 0xBF.
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // variant 1
}

std::optional<NSUUID> NSUUID::fromString(const std::string& text) {
    // The fixed length also keeps the pair reads below in range and yields exactly 16 bytes:
    // 4+2+2+2+6.
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return std::nullopt;
        }
        bytes[b++] = static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return NSUUID(bytes);
}

std::string NSUUID::UUIDString() const {
    // 36 characters and the terminator.
    char text[37];
    const auto& v = bytes_;
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", v[0], v[1],
                  v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]);
    return text;
}
