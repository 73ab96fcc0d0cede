#include "framework/runtime/perplex.h"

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
        for (uint32_t digit = kPerplexDigits; digit-- > 0;) {
            pOut[digit] = kPerplexAlphabet[ulWord & 63];
            ulWord >>= 6;
        }
        pOut += kPerplexDigits;
    }
    *pOut = '\0';
    return true;
}

}  // namespace CQZPerplex
