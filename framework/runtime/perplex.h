// The runtime's keyless packing of bytes into text: every four bytes (a big-endian word)
// become six characters of a URL-safe alphabet, and a NUL ends the text.
#pragma once

#include <cstdint>

namespace CQZPerplex {

// The text size DumpToPerplex needs for ulLength bytes (a multiple of 4), its NUL included.
inline constexpr uint32_t PerplexSize(uint32_t ulLength) { return ulLength * 6 / 4 + 1; }

// Packs the bytes (ulLength a multiple of 4) into pszText, which holds ulTextSize bytes; false
// when it does not fit.
bool DumpToPerplex(char* pszText, uint32_t ulTextSize, const uint8_t* pData, uint32_t ulLength);

// Unpacks a text of DumpToPerplex into pData (ulDataSize bytes); ulLength becomes the byte
// count (six characters give four bytes). False for a length that is not a multiple of six,
// a character outside the alphabet, a group above 32 bits or data that does not fit.
bool DePerplex(const char* pszText, uint8_t* pData, uint32_t ulDataSize, uint32_t& ulLength);

}  // namespace CQZPerplex
