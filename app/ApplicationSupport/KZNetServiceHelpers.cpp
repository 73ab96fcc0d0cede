/*
 * Turns a discovered network service into display strings and reads its TXT record into a
 * dictionary. The address and port strings are built from the service's raw socket addresses and
 * combined into one text, which is empty if either part is. Malformed input is skipped or ends the
 * parsing instead of raising an error.
 */
#include "app/ApplicationSupport/KZNetServiceHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isValidUTF8(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        std::uint8_t c = p[i];
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Lead bytes C0 and C1 could only begin overlong forms, so this range starts at C2 and
            // two-byte sequences need no later check.
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence must fit in what is left: a lone C3 as the last byte has n - i = 1 and
        // extra = 1, and is refused before reading past the end.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string IPAddressString(const NSNetService& service) {
    for (const NSData& address : service.addresses()) {
        // Too short to hold an IPv4 address, so it must not be copied from.
        if (address.size() < sizeof(sockaddr_in)) continue;
        sockaddr_in ipv4;
        // Copied out because the raw bytes need not be aligned for a sockaddr_in.
        std::memcpy(&ipv4, address.data(), sizeof ipv4);
        if (ipv4.sin_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
        return text;
    }
    return "";
}

std::string portString(const NSNetService& service) {
    // Uses the first address whatever its family, while IPAddressString looks for the first IPv4
    // one.
    if (service.addresses().empty()) return "";
    const NSData& first = service.addresses().front();
    constexpr std::size_t portOffset = offsetof(sockaddr_in, sin_port);
    static_assert(portOffset == offsetof(sockaddr_in6, sin6_port));
    if (first.size() < portOffset + 2) return "";
    // The port is stored high byte first: bytes 1F 90 give 0x1F90, or "8080".
    return std::to_string((first[portOffset] << 8) | first[portOffset + 1]);
}

std::string IPAddressWithPortString(const NSNetService& service) {
    std::string address = IPAddressString(service);
    std::string port = portString(service);
    if (address.empty() || port.empty()) return "";
    return address + ":" + port;
}

std::string applicationProtocolString(const NSNetService& service) {
    // "_http._tcp." is cut at the first dot to "_http", and then loses its underscore to give
    // "http".
    std::string word = service.type().substr(0, service.type().find('.'));
    if (auto underscore = word.find('_'); underscore != std::string::npos) word.erase(0, underscore + 1);
    return word;
}

std::string serviceTypeString(const NSNetService& service) {
    return service.name() + "." + service.type().substr(0, 4);
}

// Each entry is a length byte followed by that many bytes of key=value. For 5 and "a=one" the key
// length is 1 and the value length 5 - 1 - 1 = 3.
ValueDictionary parseTXTData(const NSData& txtData) {
    ValueDictionary entries;
    std::size_t i = 0;
    while (i < txtData.size()) {
        std::size_t length = txtData[i++];
        // A length that runs past the end stops the parsing; the entries read so far are kept.
        if (length > txtData.size() - i) break;
        const std::uint8_t* entry = txtData.data() + i;
        i += length;
        const void* equals = std::memchr(entry, '=', length);
        // Skips entries without an equals sign, zero-length ones included, and those with an empty
        // key.
        if (!equals || equals == entry) continue;
        std::size_t keyLength = static_cast<std::size_t>(static_cast<const std::uint8_t*>(equals) - entry);
        std::string key(reinterpret_cast<const char*>(entry), keyLength);
        const std::uint8_t* value = entry + keyLength + 1;
        std::size_t valueLength = length - keyLength - 1;
        // The first usable value of a key wins; one refused for bad UTF-8 leaves the key free for
        // a later entry.
        if (entries.count(key) || !isValidUTF8(value, valueLength)) continue;
        entries[key] = Value(std::string(reinterpret_cast<const char*>(value), valueLength));
    }
    return entries;
}
