/*
 * Converts between four-byte words and six-character groups through one shared 64-entry alphabet,
 * in which a character's index is its six-bit value. Both directions check pointers and sizes
 * before they write any data, and neither keeps state between calls.
 */
#include "framework/runtime/perplex.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char kPerplexAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr uint32_t kPerplexDigits = 6;

}  // namespace

namespace CQZPerplex {

bool DumpToPerplex(char* pszText, uint32_t ulTextSize, const uint8_t* pData, uint32_t ulLength)
{
    if (!pszText || (ulLength % 4) != 0 || (ulLength && !pData) || ulTextSize < PerplexSize(ulLength))
        return false;
    char* pOut = pszText;
    for (uint32_t i = 0; i < ulLength; i += 4) {
        uint32_t ulWord = uint32_t{pData[i]} << 24 | uint32_t{pData[i + 1]} << 16 | uint32_t{pData[i + 2]} << 8 |
                          uint32_t{pData[i + 3]};
        // Filled from the last character back, because the low six bits come off first. Word 1
        // becomes AAAAAB.
        for (uint32_t digit = kPerplexDigits; digit-- > 0;) {
            pOut[digit] = kPerplexAlphabet[ulWord & 63];
            ulWord >>= 6;
        }
        pOut += kPerplexDigits;
    }
    *pOut = '\0';
    return true;
}

bool DePerplex(const char* pszText, uint8_t* pData, uint32_t ulDataSize, uint32_t& ulLength)
{
    ulLength = 0;
    if (!pszText)
        return false;
    const std::string_view text(pszText);
    if (text.size() % kPerplexDigits != 0 || text.size() / kPerplexDigits * 4 > ulDataSize || (!text.empty() && !pData))
        return false;
    for (size_t group = 0; group < text.size(); group += kPerplexDigits) {
        uint64_t ullWord = 0;
        for (size_t digit = 0; digit < kPerplexDigits; ++digit) {
            const char* pFound = std::strchr(kPerplexAlphabet, text[group + digit]);
            if (!pFound || !*pFound)
                return false;
            ullWord = ullWord << 6 | static_cast<uint64_t>(pFound - kPerplexAlphabet);
        }
        // Six digits carry 36 bits, so a group may start no higher than D (3): a leading E gives 4
        // << 30, one past the 32-bit maximum. Groups decoded before a refused one stay in pData
        // and stay counted in ulLength.
        if (ullWord > 0xFFFFFFFFull)
            return false;
        for (int shift = 24; shift >= 0; shift -= 8)
            pData[ulLength++] = static_cast<uint8_t>(ullWord >> shift);
    }
    return true;
}

}  // namespace CQZPerplex
