// Conversion of 32-bit wide characters to UTF-8.
#pragma once

#include <cstdint>

// Converts count wide characters to UTF-8 (whatever the code page), adding a NUL unless the
// last character was one; count -1 converts up to and including the source's NUL. Returns
// the byte count: with dstSize 0 as a size query, else 0 when the bytes do not fit or a
// character cannot be encoded.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* src, int count, char* dst, int dstSize,
                        char* defaultChar, int* usedDefault);

// Owns the UTF-8 conversion of n wide characters (n of 0xFFFFFFFF: up to the NUL).
class QZVOsStrW {
public:
    QZVOsStrW(const wchar_t* src, uint32_t n);
    ~QZVOsStrW();
    QZVOsStrW(const QZVOsStrW&) = delete;
    QZVOsStrW& operator=(const QZVOsStrW&) = delete;

    // Null when empty.
    const char* GetText() const { return m_pText; }
    // Converted bytes, the terminating NUL included.
    int32_t GetLength() const { return m_lLength; }

private:
    int32_t m_lLength = 0;
    char* m_pText = nullptr;
};
