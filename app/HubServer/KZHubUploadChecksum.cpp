#include "app/HubServer/KZHubUploadChecksum.h"

std::uint32_t KZHubUploadChecksumPart(const std::uint8_t* bytes, std::size_t count, std::uint64_t position) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = position + i;
        const std::uint32_t key = static_cast<std::uint32_t>(at / 4) * 0x01010101u;
        const unsigned shift = 8 * static_cast<unsigned>(at % 4);
        const std::uint32_t keyByte = (key >> shift) & 0xFF;
        sum += static_cast<std::uint32_t>(bytes[i] ^ keyByte) << shift;
    }
    return sum;
}

std::uint32_t KZHubUploadChecksumPadding(std::uint64_t size) {
    const std::uint8_t zeros[3] = {0, 0, 0};
    const std::size_t padding = static_cast<std::size_t>((4 - size % 4) % 4);
    return KZHubUploadChecksumPart(zeros, padding, size);
}
