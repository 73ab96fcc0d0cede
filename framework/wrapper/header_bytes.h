// Bounded reads of a file's header bytes for the metadata parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The first bytes of a file, at most the limit (headers lie at the start); empty when unreadable.
std::vector<uint8_t> ReadHeaderBytes(const std::string& path, size_t limit);

// Fixed-size fields at an offset of a record, none when they run past its end.
std::optional<uint8_t> ReadU8(const uint8_t* record, size_t size, size_t offset);
std::optional<uint16_t> ReadU16BE(const uint8_t* record, size_t size, size_t offset);
std::optional<uint32_t> ReadU32BE(const uint8_t* record, size_t size, size_t offset);
std::optional<uint16_t> ReadU16LE(const uint8_t* record, size_t size, size_t offset);
std::optional<uint32_t> ReadU32LE(const uint8_t* record, size_t size, size_t offset);
std::optional<uint64_t> ReadU64LE(const uint8_t* record, size_t size, size_t offset);
std::optional<std::string> ReadText(const uint8_t* record, size_t size, size_t offset, size_t length);
// A 32-bit number as decimal text, read as signed.
std::string SignedText(uint32_t value);
