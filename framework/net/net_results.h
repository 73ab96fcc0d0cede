// Result codes that the socket layer and the network services produce, besides the shared
// ones of the runtime.
#pragma once

#include "framework/runtime/qz_result.h"

// Values are not in numeric order: 0x8004004A, for one, follows 0x80040055. Search the whole list
// before adding a code.
inline constexpr QZRESULT QZR_INVALID_HOST = static_cast<QZRESULT>(0x80040047u);
inline constexpr QZRESULT QZR_NET_SOCKET_INVALID = static_cast<QZRESULT>(0x80040043u);
inline constexpr QZRESULT QZR_BIND = static_cast<QZRESULT>(0x80040045u);
inline constexpr QZRESULT QZR_NET_READ = static_cast<QZRESULT>(0x80040048u);
inline constexpr QZRESULT QZR_NET_WRITE = static_cast<QZRESULT>(0x80040049u);
inline constexpr QZRESULT QZR_GENERAL_NONET = static_cast<QZRESULT>(0x8004004Fu);
inline constexpr QZRESULT QZR_BLOCK_CANCELED = static_cast<QZRESULT>(0x80040050u);
inline constexpr QZRESULT QZR_MULTICAST_JOIN = static_cast<QZRESULT>(0x80040051u);
inline constexpr QZRESULT QZR_GENERAL_MULTICAST = static_cast<QZRESULT>(0x80040052u);
inline constexpr QZRESULT QZR_MULTICAST_UDP = static_cast<QZRESULT>(0x80040053u);
inline constexpr QZRESULT QZR_AT_INTERRUPT = static_cast<QZRESULT>(0x80040054u);
inline constexpr QZRESULT QZR_MSG_TOOLARGE = static_cast<QZRESULT>(0x80040055u);
inline constexpr QZRESULT QZR_NET_UDP = static_cast<QZRESULT>(0x8004004Au);
inline constexpr QZRESULT QZR_NET_TCP = static_cast<QZRESULT>(0x80040056u);
inline constexpr QZRESULT QZR_HTTP_CONNECT = static_cast<QZRESULT>(0x80040059u);
inline constexpr QZRESULT QZR_UNEXPECTED_STREAM_END = static_cast<QZRESULT>(0x8004006Du);
// Differs in one digit from QZR_ADVANCED_PROXY (0x800400C7); the 0x800401xx codes here are a
// separate group from the 0x800400xx ones.
inline constexpr QZRESULT QZR_FORCE_PALOMIR = static_cast<QZRESULT>(0x800401C7u);
// The only code here with the top bit clear, which is why it needs no cast. A check of that bit
// alone does not group it with the others.
inline constexpr QZRESULT QZR_REDIRECTION = 0x000400C3;
inline constexpr QZRESULT QZR_BAD_SERVER = static_cast<QZRESULT>(0x800400C0u);
inline constexpr QZRESULT QZR_ADVANCED_SERVER = static_cast<QZRESULT>(0x800400C1u);
inline constexpr QZRESULT QZR_OLD_SERVER = static_cast<QZRESULT>(0x800400C2u);
inline constexpr QZRESULT QZR_PROXY = static_cast<QZRESULT>(0x800400C5u);
inline constexpr QZRESULT QZR_PROXY_RESPONSE = static_cast<QZRESULT>(0x800400C6u);
inline constexpr QZRESULT QZR_ADVANCED_PROXY = static_cast<QZRESULT>(0x800400C7u);
inline constexpr QZRESULT QZR_OLD_PROXY = static_cast<QZRESULT>(0x800400C8u);
inline constexpr QZRESULT QZR_PROXY_NET_CONNECT = static_cast<QZRESULT>(0x800400D3u);
inline constexpr QZRESULT QZR_BAD_TRANSPORT = static_cast<QZRESULT>(0x800400D0u);
inline constexpr QZRESULT QZR_PALOMIR_NOT_SUPPORTED = static_cast<QZRESULT>(0x800401C2u);
inline constexpr QZRESULT QZR_NO_LIVE_PALOMIR = static_cast<QZRESULT>(0x800401C3u);
inline constexpr QZRESULT QZR_PALOMIR_NOT_ALLOWED = static_cast<QZRESULT>(0x800401C4u);
// Shares the 0x800406xx range with QZR_SOCK_WOULDBLOCK (0x80040606) and QZR_SOCK_CONNREFUSED
// (0x80040620), which net_services_interfaces.h declares, so a new socket code has to be checked
// against both headers.
inline constexpr QZRESULT QZR_SOCK_AFNOSUPPORT = static_cast<QZRESULT>(0x80040612u);
inline constexpr QZRESULT QZR_SOCK_CONNRESET = static_cast<QZRESULT>(0x80040619u);
// The block of errors that a server or proxy reports.
inline constexpr QZRESULT QZR_SERVER_ERRORS_FIRST = static_cast<QZRESULT>(0x80041901u);
// The last value belongs to the block, which spans 54 codes. The tests pin this edge:
// ConvertNetworkError must return 0x80041936 unchanged, while 0x80041937 becomes
// QZR_SERVER_DISCONNECTED. Both ends have the top bit set, so a range comparison gives the same
// answer in signed and unsigned arithmetic.
inline constexpr QZRESULT QZR_SERVER_ERRORS_LAST = static_cast<QZRESULT>(0x80041936u);
