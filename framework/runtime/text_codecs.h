// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) and URL unescaping.
#pragma once

#include <cstdint>

// Writes the base64 text of n bytes with a NUL; returns the text length + 1.
int32_t BinTo64(const unsigned char* data, int32_t n, char* text);
// Decodes n characters, skipping characters outside the alphabet ("!" and "*" also stand
// for 62 and 63); the byte count, or -1 when the input ends inside a group.
int32_t BinFrom64(const char* text, int32_t n, unsigned char* data);
// Decodes n bytes of URL-encoded text ("+" is a blank, "%" two hexadecimal digits, control
// bytes skipped); the bytes written, or -1 for a null argument, n of 0 or a cut escape.
int32_t URLUnescapeBuffer(const char* src, int32_t n, char* dst);
