#include "app/UploadManager/KZZozOzivazChecksum.h"

#include <bit>
#include <cstring>

namespace {

std::uint32_t keyOfWord(std::uint64_t word) {
    return static_cast<std::uint32_t>(word) * 0x01010101u;
}

// A byte at position q adds (byte XOR key byte) in its place within word q / 4.
std::uint32_t bytePart(std::uint8_t byte, std::uint64_t position) {
    const unsigned shift = 8 * static_cast<unsigned>(position % 4);
    const std::uint8_t keyByte = static_cast<std::uint8_t>(keyOfWord(position / 4) >> shift);
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(byte ^ keyByte)) << shift;
}

}  // namespace

std::uint32_t KZZozOzivazChecksumPart(const std::uint8_t* bytes, std::size_t length, std::uint64_t position) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    // Bytes before the first whole word, one by one.
    for (; i < length && (position + i) % 4 != 0; ++i) sum += bytePart(bytes[i], position + i);
    // Whole words: the bytes of one word never carry into each other, so a word adds as one value.
    std::uint64_t word = (position + i) / 4;
    for (; i + 4 <= length; i += 4, ++word) {
        std::uint32_t value;
        std::memcpy(&value, bytes + i, 4);
        if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
        sum += value ^ keyOfWord(word);
    }
    for (; i < length; ++i) sum += bytePart(bytes[i], position + i);
    return sum;
}

std::uint32_t KZZozOzivazChecksumPadding(std::uint64_t fileLength) {
    std::uint32_t sum = 0;
    for (std::uint64_t position = fileLength; position % 4 != 0; ++position) sum += bytePart(0, position);
    return sum;
}

std::uint32_t KZZozOzivazChecksum(const NSData& bytes) {
    return KZZozOzivazChecksumPart(bytes.data(), bytes.size(), 0) + KZZozOzivazChecksumPadding(bytes.size());
}
