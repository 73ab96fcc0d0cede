#include "framework/runtime/qz_cipher.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Each byte is mixed with its position and with the previous scrambled byte, so that equal
// characters do not give equal digits.
uint8_t KeyAt(size_t index, uint8_t previous)
{
    return static_cast<uint8_t>(0x5A + 31 * index + previous);
}

int UpperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

char* Cipher(const char* pszText)
{
    if (!pszText)
        return nullptr;
    const size_t length = std::strlen(pszText);
    char* out = new (std::nothrow) char[length * 2 + 1];
    if (!out)
        return nullptr;
    uint8_t previous = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto scrambled = static_cast<uint8_t>(static_cast<uint8_t>(pszText[i]) ^ KeyAt(i, previous));
        out[2 * i] = kDigits[scrambled >> 4];
        out[2 * i + 1] = kDigits[scrambled & 0xF];
        previous = scrambled;
    }
    out[length * 2] = '\0';
    return out;
}

char* DeCipher(const char* pszText)
{
    if (!pszText)
        return nullptr;
    const size_t digits = std::strlen(pszText);
    if (digits % 2 != 0)
        return nullptr;
    const size_t length = digits / 2;
    char* out = new (std::nothrow) char[length + 1];
    if (!out)
        return nullptr;
    uint8_t previous = 0;
    for (size_t i = 0; i < length; ++i) {
        const int high = UpperHexValue(pszText[2 * i]);
        const int low = UpperHexValue(pszText[2 * i + 1]);
        const auto scrambled = static_cast<uint8_t>((high << 4) | low);
        const auto plain = static_cast<uint8_t>(scrambled ^ KeyAt(i, previous));
        if (high < 0 || low < 0 || plain == 0) {
            delete[] out;
            return nullptr;
        }
        out[i] = static_cast<char>(plain);
        previous = scrambled;
    }
    out[length] = '\0';
    return out;
}
