#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// Texts are UTF-8.

// Full URL encoding: percent-escapes (UTF-8) everything but A-Z, a-z, 0-9 and "-_.~".
std::string URLEncodedString(const std::string& text);
// The same, with "/" left as it is.
std::string URLPathEncodedString(const std::string& text);
// Percent-unescaping as UTF-8 ("+" stays); null when an escape is malformed or the result is not UTF-8.
std::optional<std::string> stringByReplacingPercentEscapes(const std::string& text);
// Whether the bytes are well-formed UTF-8.
bool isValidUTF8(const std::string& text);
// Splits "name=value" parts at the separator: see the query helpers of NSURL+KZ.h.
ValueDictionary nameValuesSeparatedBy(const std::string& text, const std::string& separator);
// The text with A-Z lower-cased (host names, tags); other bytes stay.
std::string lowercaseASCIIString(std::string text);
// Removes one trailing, then one leading double quote.
std::string stringbyStrippingQuotes(const std::string& text);

// "m:ss", or "h:mm:ss" from an hour on, with the locale's minus sign and time separator; truncated,
// not rounded. A non-finite interval counts as 0.
std::string stringFromTimeInterval(double seconds);
// The fraction times 100, rounded up, with the locale's percent symbol ("43%" for 0.421).
std::string stringFromPercent(float fraction);
// The four bytes of a code, most significant first ("avc1").
std::string stringFromFourCharCode(std::uint32_t code);
// Eight "0" or "1", most significant bit first.
std::string stringFromBitMask(std::uint8_t mask);
// A format filled the way the string tables write them: "%@" takes the next argument's text, "%d",
// "%i", "%u" (with "l", "ll" or "z" before them) the next argument as an integer, "%%" a percent sign;
// "%2$@" takes the second argument. A conversion without an argument left is dropped, so a short
// argument list never reads past its end.
std::string KZStringWithFormat(const std::string& format, const std::vector<Value>& arguments);
// Replaces every occurrence of each key by its value's text, key after key in the dictionary's order.
std::string stringByReplacingVariables(const ValueDictionary& variables, const std::string& text);

// The MD5 digest of the text as 32 upper-case hexadecimal digits.
std::string md5Hash(const std::string& text);
// The first character in its title-case form.
std::string capitalizedFirstChar(const std::string& text);
// The text upper-cased by the rules of the current locale.
std::string uppercaseString(const std::string& text);
// The texts compared the way the current locale sorts them: -1, 0 or 1.
int localizedCompare(const std::string& a, const std::string& b);
// Whether the whole text is one or more characters, "@", one or more characters, ".", and at least
// two ASCII letters (no line breaks anywhere).
bool isValidEmail(const std::string& text);

void appendTab(std::string& text);
void appendTabs(std::string& text, std::size_t count);
void appendNewline(std::string& text);
