#include "framework/net/inet_text.h"

#include <cstdio>
#include <cstring>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/byte_order.h"

namespace {

bool IsInetHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned InetHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Four decimal parts of one to three digits, each at most 255, and nothing else.
bool ParseInetDottedQuad(const char* text, size_t length, uint8_t* out)
{
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= length || text[pos] != '.')
                return false;
            ++pos;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
            if (++digits > 3)
                return false;
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        if (digits == 0 || value > 255)
            return false;
        out[part] = static_cast<uint8_t>(value);
    }
    return pos == length;
}

bool ParseInet6Text(const char* text, size_t length, uint8_t* out)
{
    uint16_t groups[8] = {};
    int count = 0;
    int gapAt = -1;
    size_t pos = 0;
    if (length >= 2 && text[0] == ':' && text[1] == ':') {
        gapAt = 0;
        pos = 2;
        if (pos == length) {
            std::memset(out, 0, 16);
            return true;
        }
    } else if (length >= 1 && text[0] == ':') {
        return false;
    }
    uint8_t quad[4];
    for (;;) {
        // One element: a hexadecimal group, or a closing dotted quad.
        size_t end = pos;
        while (end < length && text[end] != ':')
            ++end;
        const char* element = text + pos;
        const size_t elementLength = end - pos;
        if (elementLength == 0)
            return false;
        if (end == length && std::memchr(element, '.', elementLength)) {
            if (!ParseInetDottedQuad(element, elementLength, quad))
                return false;
            if (count > (gapAt >= 0 ? 5 : 6) || (gapAt < 0 && count != 6))
                return false;
            groups[count++] = QZReadBE16(quad);
            groups[count++] = QZReadBE16(quad + 2);
            break;
        }
        if (elementLength > 4 || count >= 8)
            return false;
        unsigned value = 0;
        for (size_t i = 0; i < elementLength; ++i) {
            if (!IsInetHexDigit(element[i]))
                return false;
            value = (value << 4) | InetHexValue(element[i]);
        }
        groups[count++] = static_cast<uint16_t>(value);
        if (end == length)
            break;
        pos = end + 1;
        if (pos < length && text[pos] == ':') {
            if (gapAt >= 0)
                return false;
            gapAt = count;
            ++pos;
            if (pos == length)
                break;
        } else if (pos == length) {
            return false;
        }
    }
    if (gapAt < 0 ? count != 8 : count >= 8)
        return false;
    uint16_t full[8] = {};
    if (gapAt < 0) {
        std::memcpy(full, groups, sizeof full);
    } else {
        for (int i = 0; i < gapAt; ++i)
            full[i] = groups[i];
        const int after = count - gapAt;
        for (int i = 0; i < after; ++i)
            full[8 - after + i] = groups[gapAt + i];
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(full[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(full[i] & 0xFF);
    }
    return true;
}

const char* FormatInet6Text(const uint8_t* bytes, char* buffer, size_t size)
{
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = QZReadBE16(bytes + 2 * i);
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength < 2)
        bestStart = -1;
    char scratch[46];
    size_t used = 0;
    if (bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xFFFF))) {
        used = static_cast<size_t>(
            std::snprintf(scratch, sizeof scratch, "%u.%u.%u.%u", bytes[12], bytes[13], bytes[14], bytes[15]));
    } else {
        for (int i = 0; i < 8; ++i) {
            if (i == bestStart) {
                scratch[used++] = ':';
                if (i + bestLength == 8)
                    scratch[used++] = ':';
                i += bestLength - 1;
                continue;
            }
            if (i > 0)
                scratch[used++] = ':';
            used += static_cast<size_t>(std::snprintf(scratch + used, sizeof scratch - used, "%x", groups[i]));
        }
        scratch[used] = '\0';
    }
    if (size < used + 1)
        return nullptr;
    std::memcpy(buffer, scratch, used + 1);
    return buffer;
}

}  // namespace

const char* qz_inet_ntop(int family, const void* pAddress, char* pszBuffer, size_t size)
{
    if (!pAddress || !pszBuffer)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(pAddress);
    if (family == QZ_NATIVE_AF_INET) {
        if (size < 16)
            return nullptr;
        std::snprintf(pszBuffer, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return pszBuffer;
    }
    if (family == QZ_NATIVE_AF_INET6)
        return FormatInet6Text(bytes, pszBuffer, size);
    return nullptr;
}

int qz_inet_pton(int family, const char* pszText, void* pOutput)
{
    if (family != QZ_NATIVE_AF_INET && family != QZ_NATIVE_AF_INET6)
        return -1;
    if (!pszText || !pOutput)
        return 0;
    const size_t length = std::strlen(pszText);
    auto* out = static_cast<uint8_t*>(pOutput);
    if (family == QZ_NATIVE_AF_INET) {
        uint8_t bytes[4];
        if (!ParseInetDottedQuad(pszText, length, bytes))
            return 0;
        std::memcpy(out, bytes, 4);
        return 1;
    }
    uint8_t bytes[16] = {};
    if (ParseInetDottedQuad(pszText, length, bytes + 12)) {
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
    } else if (!ParseInet6Text(pszText, length, bytes)) {
        return 0;
    }
    std::memcpy(out, bytes, 16);
    return 1;
}

int qz_map6to4(const uint8_t* pIn6Record, uint8_t* pIn4Record)
{
    std::memset(pIn4Record, 0, QZ_NATIVE_IN4_SIZE);
    const uint8_t* address = pIn6Record + 8;
    for (int i = 0; i < 10; ++i)
        if (address[i] != 0)
            return 0;
    if (address[10] != 0xFF || address[11] != 0xFF)
        return 0;
    pIn4Record[1] = QZ_NATIVE_AF_INET;
    std::memcpy(pIn4Record + 2, pIn6Record + 2, 2);
    std::memcpy(pIn4Record + 4, address + 12, 4);
    return 1;
}

uint16_t qz_ntohs(uint16_t value) { return WToHost(value); }
uint32_t qz_ntohl(uint32_t value) { return DwToHost(value); }
uint16_t qz_htons(uint16_t value) { return WToNet(value); }
