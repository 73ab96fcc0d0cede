/*
 * Reads the start of a file into memory and picks bounded fields out of such a buffer. The integer
 * readers all go through one template that checks the range and assembles the bytes, then narrow
 * its 64-bit result. A field that does not fit comes back as nullopt and no byte of it is read.
 */
#include "framework/wrapper/header_bytes.h"

#include <fstream>

std::vector<uint8_t> ReadHeaderBytes(const std::string& path, size_t limit)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::vector<uint8_t> bytes(limit);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    // A file shorter than the limit leaves the buffer partly filled, so it is cut to the bytes
    // really read; an empty file gives an empty vector.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

namespace {

// Compares by subtraction because offset + length could wrap around. The first test keeps size -
// offset from wrapping: size 10, offset 8 and length 4 fail as 4 > 2.
bool Fits(size_t size, size_t offset, size_t length)
{
    return offset <= size && length <= size - offset;
}

template <size_t N>
std::optional<uint64_t> Read(const uint8_t* record, size_t size, size_t offset, bool bigEndian)
{
    if (!Fits(size, offset, N))
        return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < N; ++i) {
        // Goes from the most significant byte down in either order. Bytes 34 12 (hex) give 0x1234
        // as little-endian and 0x3412 as big-endian.
        const uint8_t byte = record[offset + (bigEndian ? i : N - 1 - i)];
        value = (value << 8) | byte;
    }
    return value;
}

}  // namespace

std::optional<uint8_t> ReadU8(const uint8_t* record, size_t size, size_t offset)
{
    const auto value = Read<1>(record, size, offset, true);
    return value ? std::optional<uint8_t>(static_cast<uint8_t>(*value)) : std::nullopt;
}

std::optional<uint16_t> ReadU16BE(const uint8_t* record, size_t size, size_t offset)
{
    const auto value = Read<2>(record, size, offset, true);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<uint32_t> ReadU32BE(const uint8_t* record, size_t size, size_t offset)
{
    const auto value = Read<4>(record, size, offset, true);
    return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

std::optional<uint16_t> ReadU16LE(const uint8_t* record, size_t size, size_t offset)
{
    const auto value = Read<2>(record, size, offset, false);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<uint32_t> ReadU32LE(const uint8_t* record, size_t size, size_t offset)
{
    const auto value = Read<4>(record, size, offset, false);
    return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

std::optional<uint64_t> ReadU64LE(const uint8_t* record, size_t size, size_t offset)
{
    return Read<8>(record, size, offset, false);
}

std::optional<std::string> ReadText(const uint8_t* record, size_t size, size_t offset, size_t length)
{
    if (!Fits(size, offset, length))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(record + offset), length);
}

std::string SignedText(uint32_t value)
{
    // 0xFFFFFFFF gives "-1".
    return std::to_string(static_cast<int32_t>(value));
}
