#include "platform/network/digest.h"

#include <openssl/evp.h>

NSData md5Digest(const void* bytes, std::size_t length) {
    NSData digest(EVP_MAX_MD_SIZE);
    unsigned size = 0;
    if (EVP_Digest(bytes, length, digest.data(), &size, EVP_md5(), nullptr) != 1) return {};
    digest.resize(size);
    return digest;
}
