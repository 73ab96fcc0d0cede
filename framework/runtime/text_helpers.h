// C-text routines, integer formatting and bounded copy and formatting over plain C strings.
#pragma once

#include <cstdint>

// Reverses s in place; returns s.
char* __vortane_strrev(char* s);
// Lowers the ASCII letters A to Z in place; returns s.
char* __vortane_strlwr(char* s);
// The first c among the first n characters of s, stopping at the NUL; null when absent.
const char* __vortane_strnchr(const char* s, char c, unsigned n);
// The first position below n where the text from there begins with sub; s itself for an
// empty sub, null for an empty s or no match.
const char* __vortane_strnstr(const char* s, const char* sub, unsigned n);
// The first c among the first n characters, the NUL included; null when absent.
const char* StrNChr(const char* s, int c, uint32_t n);
// The first position among the first n characters where sub matches in at most m
// characters; null when none.
const char* StrNStr(const char* s, const char* sub, uint32_t n, uint32_t m);
// Skips leading and cuts trailing blanks, tabs, line feeds and carriage returns.
char* StripLine(char* s);
// Frees dst (delete[]) and makes it a new copy of src, or null.
void StrAllocCopy(char*& dst, const char* src);

// value in the radix (digits 0-9 then A-Z), "-" first for negative values; returns buf.
char* __vortane_itoa(int value, char* buf, int radix);

// Copies at most size bytes and terminates at size - 1; nothing when an argument is 0.
char* SafeStrCpy(char* dst, const char* src, int size);
// Formats into size bytes, terminated at size - 1; returns the untruncated length, or 0 when
// an argument is 0.
int SafeSprintf(char* buf, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends what fits of src so that the text with its NUL stays within size bytes.
char* SafeStrCat(char* dst, const char* src, unsigned size);
