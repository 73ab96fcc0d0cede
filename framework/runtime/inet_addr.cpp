#include "framework/runtime/inet_addr.h"

#include <cctype>

#include "framework/runtime/byte_order.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

uint32_t QZinet_addr(const char* text)
{
    if (!text)
        return kNone;
    uint32_t parts[4] = {};
    int count = 0;
    const char* p = text;
    uint32_t value = 0;
    for (;;) {
        if (!IsDecimalDigit(*p))
            return kNone;
        value = 0;
        uint32_t base = 10;
        if (*p == '0') {
            ++p;
            if (*p == 'x' || *p == 'X') {
                base = 16;
                ++p;
            } else {
                base = 8;
            }
        }
        for (;; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (IsDecimalDigit(static_cast<char>(c)))
                value = value * base + (c - '0');
            else if (base == 16 && std::isxdigit(c))
                value = value * 16 + (std::tolower(c) - 'a' + 10);
            else
                break;
        }
        if (*p != '.')
            break;
        if (count == 3)
            return kNone;
        parts[count++] = value;
        ++p;
    }
    if (*p && !std::isspace(static_cast<unsigned char>(*p)))
        return kNone;
    switch (count) {
    case 0:
        break;
    case 1:
        if (value > 0xFFFFFF)
            return kNone;
        value |= parts[0] << 24;
        break;
    case 2:
        if (value > 0xFFFF)
            return kNone;
        value |= (parts[0] << 24) | (parts[1] << 16);
        break;
    default:
        if (value > 0xFF)
            return kNone;
        value |= (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8);
        break;
    }
    return DwToNet(value);
}

bool IsNumericAddr(const char* text, uint32_t n)
{
    if (!text || n == 0 || !IsDecimalDigit(text[0]) || !IsDecimalDigit(text[n - 1]))
        return false;
    int dots = 0;
    uint32_t digits = 0;
    uint32_t part = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (digits == 0)
                return false;
            ++dots;
            digits = 0;
            part = 0;
        } else if (IsDecimalDigit(c)) {
            if (++digits > 3)
                return false;
            part = part * 10 + static_cast<uint32_t>(c - '0');
            if (part > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3;
}
