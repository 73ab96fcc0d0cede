#include "framework/runtime/text_codecs.h"

#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '!')
        return 62;
    if (c == '/' || c == '*')
        return 63;
    return -1;
}

} // namespace

int32_t BinTo64(const unsigned char* data, int32_t n, char* text)
{
    int32_t out = 0;
    for (int32_t i = 0; i < n; i += 3) {
        const int32_t left = n - i;
        const uint32_t group = uint32_t{data[i]} << 16 | (left > 1 ? uint32_t{data[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{data[i + 2]} : 0);
        text[out++] = kAlphabet[(group >> 18) & 0x3F];
        text[out++] = kAlphabet[(group >> 12) & 0x3F];
        text[out++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text[out++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    text[out] = '\0';
    return out + 1;
}

int32_t BinFrom64(const char* text, int32_t n, unsigned char* data)
{
    int32_t out = 0;
    char group[4];
    int filled = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '=' && DecodeValue(c) < 0)
            continue;
        group[filled++] = c;
        if (filled < 4)
            continue;
        filled = 0;
        if (group[0] == '=' || group[1] == '=')
            continue;
        const int v2 = group[2] == '=' ? 0 : DecodeValue(group[2]);
        const int v3 = group[3] == '=' ? 0 : DecodeValue(group[3]);
        const uint32_t bits = static_cast<uint32_t>(DecodeValue(group[0])) << 18 |
                              static_cast<uint32_t>(DecodeValue(group[1])) << 12 | static_cast<uint32_t>(v2) << 6 |
                              static_cast<uint32_t>(v3);
        data[out++] = static_cast<unsigned char>(bits >> 16);
        if (group[2] == '=')
            continue;
        data[out++] = static_cast<unsigned char>(bits >> 8);
        if (group[3] == '=')
            continue;
        data[out++] = static_cast<unsigned char>(bits);
    }
    return filled ? -1 : out;
}

int32_t URLUnescapeBuffer(const char* src, int32_t n, char* dst)
{
    if (!src || !dst || n <= 0)
        return -1;
    int32_t out = 0;
    for (int32_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(src[i++]);
        if (c < 21)
            continue;
        if (c == '+') {
            dst[out++] = ' ';
        } else if (c == '%') {
            char hex[3] = {};
            for (int j = 0; j < 2;) {
                if (i >= n)
                    return -1;
                const auto h = static_cast<unsigned char>(src[i++]);
                if (h < 21 || h >= 128)
                    continue;
                hex[j++] = static_cast<char>(h);
            }
            dst[out++] = static_cast<char>(std::strtol(hex, nullptr, 16));
        } else {
            dst[out++] = static_cast<char>(c);
        }
    }
    return out;
}
