// IPv4 dotted-address parsing.
#pragma once

#include <cstdint>

// The address in network byte order, or 0xFFFFFFFF for text that is not one. Parts may be
// decimal, octal (leading 0) or hexadecimal (0x); one to four parts as in the classic rules.
uint32_t QZinet_addr(const char* text);
// True when the n characters are a dotted-decimal address of four parts of 0 to 255.
bool IsNumericAddr(const char* text, uint32_t n);
