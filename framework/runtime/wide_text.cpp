/*
 * Encodes wide characters as UTF-8 in one loop that counts bytes whether or not it stores them, so
 * it serves both as size query and as conversion. The owning string runs it twice, first to learn
 * the size and then into a zeroed block of that size, and stays null if either pass yields
 * nothing.
 */
#include "framework/runtime/wide_text.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

int WideCharToMultiByte(uint32_t, uint32_t, const wchar_t* src, int count, char* dst, int dstSize, char*, int*)
{
    if (count == -1)
        count = src ? static_cast<int>(std::wcslen(src)) + 1 : 0;
    int64_t bytes = 0;
    bool failed = false;
    bool lastWasNul = false;
    // Counts past the end of dst without writing there, so the total can be compared with dstSize
    // afterwards.
    auto put = [&](uint32_t byte) {
        if (dst && bytes < dstSize)
            dst[bytes] = static_cast<char>(byte);
        ++bytes;
    };
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<uint32_t>(src[i]);
        lastWasNul = c == 0;
        if (c < 0x80) {
            put(c);
            continue;
        }
        int continuation;
        uint32_t lead;
        if (c < 0x800) {
            continuation = 1;
            lead = 0xC0;
        } else if (c < 0x10000) {
            continuation = 2;
            lead = 0xE0;
        } else if (c < 0x200000) {
            continuation = 3;
            lead = 0xF0;
        } else if (c < 0x4000000) {
            continuation = 4;
            lead = 0xF8;
        } else if (c < 0x80000000u) {
            continuation = 5;
            lead = 0xFC;
        } else {
            failed = true;
            break;
        }
        // The lead byte takes the top bits and each further byte six more. For 0x20AC,
        // continuation is 2: 0xE0 | 2 gives E2, then 82 and AC follow.
        put(lead | (c >> (6 * continuation)));
        for (int k = continuation - 1; k >= 0; --k)
            put(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    // An empty input also ends up here and yields a single NUL.
    if (!lastWasNul)
        put(0);
    if (dstSize == 0)
        return static_cast<int>(bytes);
    if (failed || bytes > dstSize)
        return 0;
    return static_cast<int>(bytes);
}

QZVOsStrW::QZVOsStrW(const wchar_t* src, uint32_t n)
{
    if (!src)
        return;
    const int count = n == UINT32_MAX ? -1 : static_cast<int>(n);
    const int needed = WideCharToMultiByte(0, 0, src, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return;
    const auto size = static_cast<size_t>(std::max<int64_t>(needed, count));
    m_pText = static_cast<char*>(std::calloc(size, 1));
    if (!m_pText)
        return;
    m_lLength = WideCharToMultiByte(0, 0, src, count, m_pText, static_cast<int>(size), nullptr, nullptr);
    // The size query does not report a character that cannot be encoded; only this second pass
    // answers 0 for it.
    if (m_lLength == 0) {
        std::free(m_pText);
        m_pText = nullptr;
    }
}

QZVOsStrW::~QZVOsStrW()
{
    std::free(m_pText);
}
