#include "framework/runtime/qz_string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

char* AllocateStringBlock(int32_t capacity)
{
    auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!block)
        throw std::bad_alloc();
    return block;
}

// Copies at most n characters of s, stopping at a NUL; returns the number copied.
int32_t CopyUpToNul(char* dst, const char* s, int32_t n)
{
    int32_t i = 0;
    for (; i < n && s[i] != '\0'; ++i)
        dst[i] = s[i];
    return i;
}

// Rewrites a format for the C library: "I64" and "ll" become "ll" (64-bit), a single "l"
// before an integer conversion is dropped (the framework's long is 32-bit).
std::string TranslateFormat(const char* fmt)
{
    std::string out;
    out.reserve(std::strlen(fmt) + 8);
    const char* p = fmt;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        out += *p++;
        while (*p && std::strchr("#0- +'", *p))
            out += *p++;
        while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*' || *p == '.'))
            out += *p++;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            out += "ll";
            p += 3;
        } else if (p[0] == 'l' && p[1] == 'l') {
            out += "ll";
            p += 2;
        } else if (p[0] == 'l') {
            if (!p[1] || !std::strchr("diouxX", p[1]))
                out += 'l';
            ++p;
        }
        if (*p)
            out += *p++;
    }
    return out;
}

} // namespace

const CQZString QZEmptyString;

CQZStringRep::CQZStringRep(int32_t n, bool setLength)
    : m_lCapacity(n > 0 ? n + 1 : 1), m_pData(AllocateStringBlock(m_lCapacity))
{
    m_pData[0] = '\0';
    if (setLength && n > 0) {
        m_lLength = n;
        m_pData[n] = '\0';
    }
}

CQZStringRep::~CQZStringRep()
{
    std::free(m_pData);
}

void CQZStringRep::ResizeAndCopy(int32_t n, bool setLength)
{
    if (m_lCapacity != n + 1) {
        char* block = AllocateStringBlock(n + 1);
        int32_t keep = std::min(m_lLength, n);
        std::memcpy(block, m_pData, static_cast<size_t>(keep));
        block[keep] = '\0';
        std::free(m_pData);
        m_pData = block;
        m_lCapacity = n + 1;
        m_lLength = keep;
    }
    if (setLength) {
        m_lLength = n;
        m_pData[n] = '\0';
    }
}

void CQZStringRep::Resize(int32_t n)
{
    if (m_lCapacity == n + 1)
        return;
    char* block = AllocateStringBlock(n + 1);
    block[0] = '\0';
    std::free(m_pData);
    m_pData = block;
    m_lCapacity = n + 1;
    m_lLength = 0;
}

int32_t CQZString::MinimalGrowth(int32_t, int32_t requiredCapacity)
{
    return requiredCapacity;
}

CQZString::CQZString(GrowthPolicy policy) : m_pRep(nullptr), m_pfnGrowth(policy ? policy : &MinimalGrowth) {}

CQZString::CQZString(const CQZString& other) : m_pRep(other.m_pRep), m_pfnGrowth(other.m_pfnGrowth)
{
    if (m_pRep)
        ++m_pRep->m_lCount;
}

CQZString::CQZString(const char* s, GrowthPolicy policy) : CQZString(policy)
{
    if (s && *s) {
        auto n = static_cast<int32_t>(std::strlen(s));
        m_pRep = new CQZStringRep(n, true);
        std::memcpy(m_pRep->m_pData, s, static_cast<size_t>(n));
    }
}

CQZString::CQZString(const unsigned char* s, GrowthPolicy policy)
    : CQZString(reinterpret_cast<const char*>(s), policy)
{
}

CQZString::CQZString(const char* s, int32_t n, GrowthPolicy policy) : CQZString(policy)
{
    if (!s || n < 1 || *s == '\0')
        return;
    m_pRep = new CQZStringRep(n, false);
    m_pRep->m_lLength = CopyUpToNul(m_pRep->m_pData, s, n);
    m_pRep->m_pData[m_pRep->m_lLength] = '\0';
}

CQZString::~CQZString()
{
    Release();
}

void CQZString::Release()
{
    if (m_pRep && --m_pRep->m_lCount == 0)
        delete m_pRep;
    m_pRep = nullptr;
}

void CQZString::MakeUnique()
{
    if (!m_pRep || m_pRep->m_lCount <= 1)
        return;
    auto* rep = new CQZStringRep(m_pRep->m_lLength, false);
    rep->m_lLength = CopyUpToNul(rep->m_pData, m_pRep->m_pData, m_pRep->m_lLength);
    rep->m_pData[rep->m_lLength] = '\0';
    --m_pRep->m_lCount;
    m_pRep = rep;
}

CQZString& CQZString::operator=(const CQZString& other)
{
    if (this == &other)
        return *this;
    if (other.m_pRep)
        ++other.m_pRep->m_lCount;
    Release();
    m_pRep = other.m_pRep;
    m_pfnGrowth = other.m_pfnGrowth;
    return *this;
}

CQZString& CQZString::operator=(const char* s)
{
    const int32_t n = s ? static_cast<int32_t>(std::strlen(s)) : 0;
    if (!m_pRep) {
        if (n > 0) {
            m_pRep = new CQZStringRep(n, true);
            std::memcpy(m_pRep->m_pData, s, static_cast<size_t>(n));
        }
        return *this;
    }
    MakeUnique();
    if (m_pRep->m_lCapacity < n + 1) {
        char* block = AllocateStringBlock(n + 1);
        std::memcpy(block, s, static_cast<size_t>(n));
        std::free(m_pRep->m_pData);
        m_pRep->m_pData = block;
        m_pRep->m_lCapacity = n + 1;
    } else if (n > 0) {
        std::memmove(m_pRep->m_pData, s, static_cast<size_t>(n));
    }
    m_pRep->m_pData[n] = '\0';
    m_pRep->m_lLength = n;
    return *this;
}

void CQZString::Empty()
{
    Release();
}

void CQZString::Append(const char* s, int32_t n)
{
    if (n <= 0 || !s)
        return;
    if (!m_pRep) {
        m_pRep = new CQZStringRep(n, false);
        m_pRep->m_lLength = CopyUpToNul(m_pRep->m_pData, s, n);
        m_pRep->m_pData[m_pRep->m_lLength] = '\0';
        return;
    }
    // A source inside this string's own block would move or be overwritten while copying.
    std::string own;
    if (s >= m_pRep->m_pData && s < m_pRep->m_pData + m_pRep->m_lCapacity) {
        own.assign(s, strnlen(s, static_cast<size_t>(n)));
        s = own.c_str();
    }
    MakeUnique();
    const int32_t length = m_pRep->m_lLength;
    const int32_t required = length + n + 1;
    if (m_pRep->m_lCapacity < required) {
        int32_t capacity = std::max(m_pfnGrowth(m_pRep->m_lCapacity, required), required);
        m_pRep->ResizeAndCopy(capacity - 1, false);
    }
    char* dst = m_pRep->m_pData + length;
    int32_t copied = CopyUpToNul(dst, s, n);
    std::memset(dst + copied, 0, static_cast<size_t>(n - copied));
    dst[n] = '\0';
    m_pRep->m_lLength = length + n;
}

CQZString& CQZString::operator+=(const char* s)
{
    if (s)
        Append(s, static_cast<int32_t>(std::strlen(s)));
    return *this;
}

CQZString& CQZString::operator+=(char c)
{
    if (c != '\0')
        Append(&c, 1);
    return *this;
}

CQZString& CQZString::operator+=(const CQZString& t)
{
    if (!t.IsEmpty())
        Append(t.m_pRep->m_pData, t.m_pRep->m_lLength);
    return *this;
}

void CQZString::AppendULONG(uint32_t v)
{
    char text[12];
    std::snprintf(text, sizeof text, "%u", v);
    *this += text;
}

void CQZString::AppendUINT64(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    *this += text;
}

CQZString operator+(const CQZString& a, const char* b)
{
    CQZString result(a);
    result += b;
    return result;
}

CQZString operator+(const CQZString& a, const CQZString& b)
{
    CQZString result(a);
    result += b;
    return result;
}

CQZString operator+(const char* a, const CQZString& b)
{
    CQZString result(a);
    result += b;
    return result;
}

char* CQZString::GetBuffer(int32_t n)
{
    if (!m_pRep) {
        m_pRep = new CQZStringRep(n, false);
        return m_pRep->m_pData;
    }
    MakeUnique();
    if (m_pRep->m_lCapacity < n + 1)
        m_pRep->ResizeAndCopy(n, false);
    return m_pRep->m_pData;
}

char* CQZString::GetBufferSetLength(int32_t n)
{
    if (n < 0)
        n = 0;
    if (!m_pRep) {
        m_pRep = new CQZStringRep(n, true);
        return m_pRep->m_pData;
    }
    MakeUnique();
    m_pRep->ResizeAndCopy(n, true);
    return m_pRep->m_pData;
}

void CQZString::ReleaseBuffer(int32_t n)
{
    if (!m_pRep) {
        if (n >= 1)
            m_pRep = new CQZStringRep(n, false);
        return;
    }
    const int32_t capacity = m_pRep->m_lCapacity;
    int32_t k;
    if (n < 0) {
        k = static_cast<int32_t>(strnlen(m_pRep->m_pData, static_cast<size_t>(capacity)));
        if (k == capacity)
            k = capacity - 1;
    } else {
        k = n < capacity ? n : capacity - 1;
    }
    m_pRep->m_pData[k] = '\0';
    if (k == 0) {
        Release();
        return;
    }
    m_pRep->m_lLength = k;
    m_pRep->ResizeAndCopy(k, false);
}

int32_t CQZString::SetMinBufSize(int32_t n)
{
    if (!m_pRep) {
        if (n <= 0)
            return 0;
        m_pRep = new CQZStringRep(n, false);
        return n;
    }
    if (n < m_pRep->m_lLength)
        return m_pRep->m_lCapacity - 1;
    if (n > 0) {
        MakeUnique();
        m_pRep->ResizeAndCopy(n, false);
        return n;
    }
    Release();
    return 0;
}

void CQZString::FreeExtra()
{
    if (!m_pRep)
        return;
    if (m_pRep->m_lLength == 0) {
        Release();
        return;
    }
    MakeUnique();
    m_pRep->ResizeAndCopy(m_pRep->m_lLength, false);
}

void CQZString::SetAt(int32_t i, char c)
{
    if (!m_pRep)
        return;
    MakeUnique();
    m_pRep->m_pData[i] = c;
}

int32_t CQZString::Find(const char* sub) const
{
    if (IsEmpty() || !sub)
        return -1;
    const char* found = std::strstr(m_pRep->m_pData, sub);
    return found ? static_cast<int32_t>(found - m_pRep->m_pData) : -1;
}

int32_t CQZString::Find(char c) const
{
    if (IsEmpty())
        return -1;
    const char* found = std::strchr(m_pRep->m_pData, c);
    return found ? static_cast<int32_t>(found - m_pRep->m_pData) : -1;
}

int32_t CQZString::ReverseFind(char c) const
{
    if (IsEmpty())
        return -1;
    const char* found = std::strrchr(m_pRep->m_pData, c);
    return found ? static_cast<int32_t>(found - m_pRep->m_pData) : -1;
}

int CQZString::FindAndReplace(const char* find, const char* repl, int all)
{
    if (IsEmpty() || !find || !*find)
        return 0;
    const char* text = m_pRep->m_pData;
    const char* hit = std::strstr(text, find);
    if (!hit)
        return 0;
    const size_t findLength = std::strlen(find);
    std::string result;
    const char* rest = text;
    while (hit) {
        result.append(rest, hit);
        if (repl)
            result += repl;
        rest = hit + findLength;
        hit = all ? std::strstr(rest, find) : nullptr;
    }
    result += rest;
    *this = result.c_str();
    return 1;
}

void CQZString::TrimLeft()
{
    if (!m_pRep)
        return;
    MakeUnique();
    char* data = m_pRep->m_pData;
    int32_t skip = 0;
    while (skip < m_pRep->m_lLength && std::isspace(static_cast<unsigned char>(data[skip])))
        ++skip;
    if (skip == 0)
        return;
    m_pRep->m_lLength -= skip;
    std::memmove(data, data + skip, static_cast<size_t>(m_pRep->m_lLength));
    data[m_pRep->m_lLength] = '\0';
}

void CQZString::TrimRight()
{
    if (!m_pRep)
        return;
    MakeUnique();
    char* data = m_pRep->m_pData;
    int32_t length = m_pRep->m_lLength;
    while (length > 0 && std::isspace(static_cast<unsigned char>(data[length - 1])))
        --length;
    m_pRep->m_lLength = length;
    data[length] = '\0';
}

void CQZString::MakeLower()
{
    if (!m_pRep)
        return;
    MakeUnique();
    for (int32_t i = 0; i < m_pRep->m_lLength; ++i)
        m_pRep->m_pData[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_pRep->m_pData[i])));
}

uint32_t CQZString::CountFields(char sep) const
{
    if (IsEmpty())
        return 0;
    uint32_t count = 1;
    for (const char* p = m_pRep->m_pData; (p = std::strchr(p, sep)) && *p; ++p)
        ++count;
    return count;
}

CQZString CQZString::NthField(char sep, uint32_t n) const
{
    uint64_t state = 0;
    return GetNthField(sep, n, state);
}

CQZString CQZString::GetNthField(char sep, uint32_t n, uint64_t& state) const
{
    if (IsEmpty())
        return CQZString();
    const uint32_t wanted = n == 0 ? 0 : n - 1;
    uint32_t offset = static_cast<uint32_t>(state);
    uint32_t seen = static_cast<uint32_t>(state >> 32);
    const auto length = static_cast<uint32_t>(m_pRep->m_lLength);
    if (offset >= length) {
        offset = 0;
        seen = 0;
    }
    if (wanted < seen)
        return CQZString();
    const char* p = m_pRep->m_pData + offset;
    const char* end = m_pRep->m_pData + length;
    while (seen < wanted) {
        while (p < end && *p != sep)
            ++p;
        if (p >= end)
            return CQZString();
        ++p;
        ++seen;
    }
    const char* fieldEnd = p;
    while (fieldEnd < end && *fieldEnd != sep)
        ++fieldEnd;
    return CQZString(p, static_cast<int32_t>(fieldEnd - p));
}

CQZString CQZString::Left(int32_t n) const
{
    if (n <= 0 || IsEmpty())
        return CQZString();
    return CQZString(m_pRep->m_pData, std::min(n, m_pRep->m_lLength));
}

CQZString CQZString::Right(int32_t n) const
{
    if (n <= 0 || IsEmpty())
        return CQZString();
    const int32_t count = std::min(n, m_pRep->m_lLength);
    return CQZString(m_pRep->m_pData + m_pRep->m_lLength - count, count);
}

CQZString CQZString::Mid(int32_t i, int32_t n) const
{
    if (i < 0 || i >= GetLength() || n <= 0)
        return CQZString();
    return CQZString(m_pRep->m_pData + i, std::min(n, m_pRep->m_lLength - i));
}

CQZString CQZString::Mid(int32_t i) const
{
    if (i < 0 || i >= GetLength())
        return CQZString();
    return CQZString(m_pRep->m_pData + i, m_pRep->m_lLength - i);
}

void CQZString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CQZString::FormatV(const char* fmt, va_list args)
{
    const std::string format = TranslateFormat(fmt ? fmt : "");
    // Format into a scratch buffer; a text that does not fit is formatted again into a block
    // of its exact size. Arguments may point into this string's own block, so the old block
    // stays until the new text is complete.
    char scratch[256];
    va_list again;
    va_copy(again, args);
    const int count = std::vsnprintf(scratch, sizeof scratch, format.c_str(), args);
    char* block = nullptr;
    if (count > 0) {
        block = AllocateStringBlock(count + 1);
        if (static_cast<size_t>(count) < sizeof scratch)
            std::memcpy(block, scratch, static_cast<size_t>(count) + 1);
        else
            std::vsnprintf(block, static_cast<size_t>(count) + 1, format.c_str(), again);
    }
    va_end(again);
    if (!block) {
        Release();
        return;
    }
    if (!m_pRep || m_pRep->m_lCount > 1) {
        Release();
        m_pRep = new CQZStringRep(0, false);
    }
    std::free(m_pRep->m_pData);
    m_pRep->m_pData = block;
    m_pRep->m_lCapacity = count + 1;
    m_pRep->m_lLength = count;
}
