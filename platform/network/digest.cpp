#include "platform/network/digest.h"

#include <cstdint>

#include <openssl/evp.h>
#include <openssl/hmac.h>

NSData md5Digest(const void* bytes, std::size_t length) {
    NSData digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_Digest(bytes, length, digest.data(), &size, EVP_md5(), nullptr) != 1) return {};
    digest.resize(size);
    return digest;
}

NSData sha1Digest(const void* bytes, std::size_t length) {
    NSData digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_Digest(bytes, length, digest.data(), &size, EVP_sha1(), nullptr) != 1) return {};
    digest.resize(size);
    return digest;
}

NSData hmacSHA256Digest(const std::string& key, const void* bytes, std::size_t length) {
    NSData digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), static_cast<const unsigned char*>(bytes), length,
              digest.data(), &size)) {
        return {};
    }
    digest.resize(size);
    return digest;
}

std::string hexString(const NSData& bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}
