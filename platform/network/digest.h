#pragma once

// Message digests over OpenSSL.

#include <cstddef>
#include <string>

#include "platform/foundation/value.h"

// The 16-byte MD5 digest (RFC 1321).
NSData md5Digest(const void* bytes, std::size_t length);
inline NSData md5Digest(const NSData& data) {
    return md5Digest(data.data(), data.size());
}

// The 20-byte SHA-1 digest (FIPS 180-4).
NSData sha1Digest(const void* bytes, std::size_t length);
inline NSData sha1Digest(const std::string& text) {
    return sha1Digest(text.data(), text.size());
}

// The 32-byte HMAC-SHA256 (RFC 2104) of the bytes under the key.
NSData hmacSHA256Digest(const std::string& key, const void* bytes, std::size_t length);

// Two hexadecimal digits per byte, lower case unless asked otherwise, no separators.
std::string hexString(const NSData& bytes, bool upperCase = false);
