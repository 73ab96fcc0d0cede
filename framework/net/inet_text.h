// Conversions between address texts and network-order address bytes (IPv4 and IPv6), the
// IPv4-mapped IPv6 recognition, and the byte-order helpers of the network services.
#pragma once

#include <cstddef>
#include <cstdint>

// Family numbers inside native address records.
inline constexpr int QZ_NATIVE_AF_INET = 2;
inline constexpr int QZ_NATIVE_AF_INET6 = 30;
inline constexpr size_t QZ_NATIVE_IN4_SIZE = 16;
inline constexpr size_t QZ_NATIVE_IN6_SIZE = 28;

// The text of a 4-byte (family 2) or 16-byte (family 30) address into the buffer; null for
// another family or when the text does not fit (an IPv4 text needs a buffer of 16).
const char* qz_inet_ntop(int family, const void* pAddress, char* pszBuffer, size_t size);
// 1 when the whole text is an address of the family (bytes written), 0 when it is not, -1
// for another family.
int qz_inet_pton(int family, const char* pszText, void* pOutput);
// Clears the IPv4 record; for an IPv4-mapped IPv6 record fills it (family, port, address)
// and returns 1, else 0.
int qz_map6to4(const uint8_t* pIn6Record, uint8_t* pIn4Record);

uint16_t qz_ntohs(uint16_t value);
uint32_t qz_ntohl(uint32_t value);
uint16_t qz_htons(uint16_t value);
