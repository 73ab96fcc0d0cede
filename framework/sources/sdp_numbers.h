// Number reading shared by the SDP readers: decimal digits that saturate instead of
// overflowing, and fractional values held within the 32-bit properties they fill.
#pragma once

#include <cstdint>
#include <string>

// The decimal digits at p (at most ulMaxDigits of them), held at 0xFFFFFFFF; *ppEnd after
// them. False when p does not begin with a digit.
bool SDPReadUnsigned(const char* p, uint32_t& ulValue, const char** ppEnd = nullptr, uint32_t ulMaxDigits = UINT32_MAX);
// An optional sign and decimal digits, held within the 32-bit range. False without a digit.
bool SDPReadSigned(const char* p, int32_t& lValue, const char** ppEnd = nullptr, uint32_t ulMaxDigits = UINT32_MAX);
// True when the whole non-empty text is decimal digits whose value fits 32 bits.
bool SDPWholeUnsigned(const std::string& text, uint32_t& ulValue);
// value + 0.5 truncated, held within 0 and 0xFFFFFFFF (NaN gives 0).
uint32_t SDPRoundToUnsigned(double value);
// a × b held at 0xFFFFFFFF.
uint32_t SDPSaturatingMultiply(uint32_t a, uint32_t b);
