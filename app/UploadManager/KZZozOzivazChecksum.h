#pragma once

// The "kzcs1" checksum of an uploaded file: the sum, modulo 2^32, of its little-endian 32-bit words
// (the end zero-padded to a whole word), word k XORed with k times 0x01010101. The chunked upload adds
// it up piece by piece as its chunks leave, so each piece is placed by its file position.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/value.h"

// The part of the checksum that the bytes at file position `position` contribute.
std::uint32_t KZZozOzivazChecksumPart(const std::uint8_t* bytes, std::size_t length, std::uint64_t position);
// The part of the zero bytes that pad a file of `fileLength` bytes to a whole word.
std::uint32_t KZZozOzivazChecksumPadding(std::uint64_t fileLength);
// The checksum of a whole file held in memory.
std::uint32_t KZZozOzivazChecksum(const NSData& bytes);
