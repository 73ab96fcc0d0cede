// Address texts from URLs and servers: every text either parses or not, never reads past its
// end; whatever parses formats back into a text that parses to the same address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/net/inet_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int family : {QZ_NATIVE_AF_INET, QZ_NATIVE_AF_INET6}) {
        uint8_t bytes[16] = {};
        if (qz_inet_pton(family, text.c_str(), bytes) != 1)
            continue;
        char formatted[46];
        if (!qz_inet_ntop(family, bytes, formatted, sizeof formatted))
            std::abort();
        uint8_t again[16] = {};
        if (qz_inet_pton(family, formatted, again) != 1)
            std::abort();
        // An IPv6 address written as a dotted quad (mapped or compatible) keeps its last four
        // bytes; every other text parses back to the same bytes.
        const bool dotted = std::strchr(formatted, ':') == nullptr;
        const size_t from = family == QZ_NATIVE_AF_INET6 && dotted ? 12 : 0;
        const size_t length = family == QZ_NATIVE_AF_INET ? 4 : 16 - from;
        if (std::memcmp(bytes + from, again + from, length) != 0)
            std::abort();
        char tight[46];
        const size_t needed = std::strlen(formatted) + 1;
        if (family == QZ_NATIVE_AF_INET6 && (qz_inet_ntop(family, bytes, tight, needed) == nullptr ||
                                             qz_inet_ntop(family, bytes, tight, needed - 1) != nullptr))
            std::abort();
    }
    return 0;
}
