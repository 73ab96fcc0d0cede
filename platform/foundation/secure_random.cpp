/*
 * Draws random bytes from the kernel, turns them into hexadecimal text and compares texts without
 * stopping at the first difference.
 */
#include "platform/foundation/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void secureRandomBytes(void* buffer, std::size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop continues with the remainder.
        const ssize_t got = ::getrandom(out, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            std::fprintf(stderr, "mirovo: the system's random generator failed: %s\n", std::strerror(errno));
            std::abort();
        }
        out += got;
        length -= static_cast<std::size_t>(got);
    }
}

std::string secureRandomHex(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    secureRandomBytes(bytes.data(), bytes.size());
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(byteCount * 2);
    for (unsigned char byte : bytes) {
        // High half first: 0xAF becomes "af".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Collects the differing bits of all positions; "token" and "tokem" leave 3 ('n' ^ 'm'), and
    // only 0 means equal.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}
