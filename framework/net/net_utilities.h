// Small helpers of the network services: the result filter between the connection layer and
// the sockets' callers, the IPv4 prefix mask, the address classes and a bounded formatter.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

// The code that callers of the network services see for a result of the connection layer:
// would-block and the other soft successes become QZR_OK, the network and server errors
// pass, and everything else reads as a disconnected server.
QZRESULT ConvertNetworkError(QZRESULT code);
// The server, proxy and content errors that every filter of the network layer passes on
// unchanged (with the failed lookup and the lack of memory).
bool QZIsPassedNetworkError(QZRESULT code);

// Keeps the first prefix-length bits of the network-order address; 1, or 0 without change
// for a prefix longer than 32.
int qz_maskaddr4(uint32_t* pulAddress, uint32_t ulPrefixLength);

// The class of a host-order IPv4 address: 1 any, 2 loopback, 3 multicast, 4 broadcast,
// 5 private, 0 other.
uint32_t QZGetIN4AddrClass(uint32_t ulHostOrderAddress);

// vsnprintf into a buffer of 2048 bytes whose last byte is always NUL; what vsnprintf gave.
inline constexpr int QZ_DEBUG_OUT_SIZE = 2048;
int debug_out_sprintf(char* pszBuffer, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
