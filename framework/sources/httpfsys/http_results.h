// Result codes the HTTP file object gives that the runtime does not define yet.
#pragma once

#include "framework/net/net_results.h"
#include "framework/runtime/qz_result.h"

inline constexpr QZRESULT QZR_SEEK_PENDING = static_cast<QZRESULT>(0x80040087u);
inline constexpr QZRESULT QZR_READ_ERROR = static_cast<QZRESULT>(0x80040093u);
inline constexpr QZRESULT QZR_PE_SERVICE_UNAVAILABLE = static_cast<QZRESULT>(0x8004069Eu);
inline constexpr QZRESULT QZR_INVALID_HTTP_PROXY_HOST = static_cast<QZRESULT>(0x800401C8u);
inline constexpr QZRESULT QZR_RESOURCE_PARTIALCOPY = static_cast<QZRESULT>(0x80040306u);
inline constexpr QZRESULT QZR_SOCK_ENDSTREAM = static_cast<QZRESULT>(0x80040626u);
// The server asked for more redirects than an open follows (a redirect loop, most often).
inline constexpr QZRESULT QZR_TOO_MANY_REDIRECTS = static_cast<QZRESULT>(0x800400D5u);
// The server's answer does not match the request (a range other than the one asked).
inline constexpr QZRESULT QZR_UNEXPECTED_MSG = static_cast<QZRESULT>(0x800400CFu);
inline constexpr QZRESULT QZR_FORBIDDEN = static_cast<QZRESULT>(0x800400D7u);
