#pragma once

// The "kzcs1" checksum of the chunked upload protocol: over the bytes zero-padded to whole 32-bit
// little-endian words, the sum (mod 2^32) of each word k XORed with k * 0x01010101. Computed in parts:
// each part is the bytes of a range starting at a file position; the parts add up.

#include <cstddef>
#include <cstdint>
#include <string>

std::uint32_t KZHubUploadChecksumPart(const std::uint8_t* bytes, std::size_t count, std::uint64_t position);
// The part of the zero bytes that pad a file of `size` bytes to whole words.
std::uint32_t KZHubUploadChecksumPadding(std::uint64_t size);
// The part of the file's bytes [from, to); 0 when the file cannot be opened below the home.
std::uint32_t KZHubUploadChecksumOfFileRange(const std::string& path, std::uint64_t from, std::uint64_t to);
