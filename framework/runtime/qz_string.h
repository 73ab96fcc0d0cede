// The framework's 8-bit character string: a small value whose characters live in a shared,
// counted representation that is copied only when a sharing string is about to change.
// Counts are plain (not atomic): a string and its copies belong to one thread at a time.
#pragma once

#include <cstdarg>
#include <cstdint>

// Shared characters of one or more strings; the block comes from the C heap.
class CQZStringRep {
public:
    // Count 1, capacity n + 1 (1 when n <= 0); with setLength the length is n and a NUL is at n.
    CQZStringRep(int32_t n, bool setLength);
    ~CQZStringRep();
    CQZStringRep(const CQZStringRep&) = delete;
    CQZStringRep& operator=(const CQZStringRep&) = delete;

    // Capacity becomes n + 1, keeping the first min(length, n) characters.
    void ResizeAndCopy(int32_t n, bool setLength);
    // Capacity becomes n + 1; the characters are dropped when the block changes.
    void Resize(int32_t n);

    int32_t m_lCount = 1;
    int32_t m_lLength = 0;
    int32_t m_lCapacity = 0;
    char* m_pData = nullptr;
};

class CQZString {
public:
    // Returns the capacity to grow to, given the current and the required capacity.
    using GrowthPolicy = int32_t (*)(int32_t currentCapacity, int32_t requiredCapacity);

    static int32_t MinimalGrowth(int32_t currentCapacity, int32_t requiredCapacity);

    constexpr CQZString() noexcept : m_pRep(nullptr), m_pfnGrowth(&MinimalGrowth) {}
    explicit CQZString(GrowthPolicy policy);
    CQZString(const CQZString& other);
    CQZString(const char* s, GrowthPolicy policy = nullptr);
    CQZString(const unsigned char* s, GrowthPolicy policy = nullptr);
    // At most n characters of s, stopping at a NUL.
    CQZString(const char* s, int32_t n, GrowthPolicy policy = nullptr);
    ~CQZString();

    CQZString& operator=(const CQZString& other);
    // The source may lie inside this string's own buffer.
    CQZString& operator=(const char* s);

    int32_t GetLength() const { return m_pRep ? m_pRep->m_lLength : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    operator const char*() const { return m_pRep ? m_pRep->m_pData : ""; }
    // Capacity of the characters, terminator included; 0 without a representation.
    int32_t GetCapacity() const { return m_pRep ? m_pRep->m_lCapacity : 0; }
    bool HasRepresentation() const { return m_pRep != nullptr; }

    void Empty();

    void Append(const char* s, int32_t n);
    CQZString& operator+=(const char* s);
    CQZString& operator+=(char c);
    CQZString& operator+=(const CQZString& t);
    void AppendULONG(uint32_t v);
    void AppendUINT64(uint64_t v);

    // Writable buffer of at least n + 1 bytes owned by this string alone; length unchanged.
    char* GetBuffer(int32_t n);
    char* GetBufferSetLength(int32_t n);
    // Ends direct writing: length n (cut to the capacity), or strlen of the buffer for n < 0.
    void ReleaseBuffer(int32_t n = -1);
    int32_t SetMinBufSize(int32_t n);
    void FreeExtra();
    void SetAt(int32_t i, char c);

    int32_t Find(const char* sub) const;
    int32_t Find(char c) const;
    int32_t ReverseFind(char c) const;
    // Replaces the first occurrence of find (every one when all is not 0); 1 when replaced.
    int FindAndReplace(const char* find, const char* repl, int all);
    void TrimLeft();
    void TrimRight();
    void MakeLower();

    uint32_t CountFields(char sep) const;
    CQZString NthField(char sep, uint32_t n) const;
    // state: low 32 bits a starting offset, high 32 bits the separators before it.
    CQZString GetNthField(char sep, uint32_t n, uint64_t& state) const;

    CQZString Left(int32_t n) const;
    CQZString Right(int32_t n) const;
    CQZString Mid(int32_t i, int32_t n) const;
    CQZString Mid(int32_t i) const;

    // printf-style formatting. Integer sizes follow the framework's widths: "l" is 32-bit,
    // "ll" and "I64" are 64-bit.
    void Format(const char* fmt, ...);
    void FormatV(const char* fmt, va_list args);

private:
    void Release();
    void MakeUnique();

    CQZStringRep* m_pRep;
    GrowthPolicy m_pfnGrowth;
};

CQZString operator+(const CQZString& a, const char* b);
CQZString operator+(const CQZString& a, const CQZString& b);
CQZString operator+(const char* a, const CQZString& b);

// A process-wide empty string for places that need a reference to one.
extern const CQZString QZEmptyString;
