#include "platform/network/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

NSData md5Digest(const void* bytes, std::size_t length) {
    NSData digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_Digest(bytes, length, digest.data(), &size, EVP_md5(), nullptr) != 1) return {};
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
