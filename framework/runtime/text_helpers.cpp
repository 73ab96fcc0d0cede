#include "framework/runtime/text_helpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

char* __vortane_strrev(char* s)
{
    std::reverse(s, s + std::strlen(s));
    return s;
}

char* __vortane_strlwr(char* s)
{
    for (char* p = s; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
    return s;
}

const char* __vortane_strnchr(const char* s, char c, unsigned n)
{
    for (unsigned i = 0; i < n && s[i]; ++i) {
        if (s[i] == c)
            return s + i;
    }
    return nullptr;
}

const char* __vortane_strnstr(const char* s, const char* sub, unsigned n)
{
    if (!s || !*s)
        return nullptr;
    if (!sub || !*sub)
        return s;
    const size_t length = std::strlen(s);
    const size_t subLength = std::strlen(sub);
    for (size_t i = 0; i < n && i + subLength <= length; ++i) {
        if (std::strncmp(s + i, sub, subLength) == 0)
            return s + i;
    }
    return nullptr;
}

const char* StrNChr(const char* s, int c, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (s[i] == static_cast<char>(c))
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

const char* StrNStr(const char* s, const char* sub, uint32_t n, uint32_t m)
{
    for (uint32_t i = 0; i < n && s[i]; ++i) {
        uint32_t j = 0;
        while (j < m && sub[j] && s[i + j] == sub[j])
            ++j;
        if (j == m || !sub[j])
            return s + i;
    }
    return nullptr;
}

namespace {

bool IsLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

char* StripLine(char* s)
{
    while (IsLineSpace(*s))
        ++s;
    size_t length = std::strlen(s);
    while (length > 0 && IsLineSpace(s[length - 1]))
        s[--length] = '\0';
    return s;
}

void StrAllocCopy(char*& dst, const char* src)
{
    delete[] dst;
    dst = nullptr;
    if (src) {
        dst = new char[std::strlen(src) + 1];
        std::strcpy(dst, src);
    }
}

char* __vortane_itoa(int value, char* buf, int radix)
{
    char* p = buf;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        const unsigned digit = magnitude % static_cast<unsigned>(radix);
        *p++ = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    if (value < 0)
        *p++ = '-';
    *p = '\0';
    std::reverse(buf, p);
    return buf;
}

char* SafeStrCpy(char* dst, const char* src, int size)
{
    if (dst && src && size > 0) {
        std::strncpy(dst, src, static_cast<size_t>(size));
        dst[size - 1] = '\0';
    }
    return dst;
}

int SafeSprintf(char* buf, int size, const char* format, ...)
{
    if (!buf || !format || size <= 0)
        return 0;
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
    va_end(args);
    buf[size - 1] = '\0';
    return result;
}

char* SafeStrCat(char* dst, const char* src, unsigned size)
{
    if (!dst || !src || size == 0)
        return dst;
    const size_t length = strnlen(dst, size);
    if (length >= size)
        return dst;
    std::strncat(dst, src, size - length - 1);
    dst[size - 1] = '\0';
    return dst;
}
