#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// The 16-byte MD5 digest (RFC 1321).
NSData md5Hash(const NSData& data);
// Two hexadecimal digits per byte, upper or lower case, no separators.
std::string hexDescription(const NSData& data, bool upperCase);
// The blocks joined in order; empty for none.
NSData dataWithDatas(const std::vector<NSData>& blocks);
// Exclusive-ors every byte of the data in place.
void xorWith(NSData& data, std::uint8_t byte);
// A copy of the data with every byte exclusive-ored.
NSData dataWithData(const NSData& data, std::uint8_t xorWith);
// The data read as ISO 8859-1 text, in UTF-8.
std::string utf8TextFromLatin1Data(const NSData& data);
