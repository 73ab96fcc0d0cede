#include "framework/net/net_utilities.h"

#include <cstdarg>
#include <cstdio>

#include "framework/net/net_results.h"

bool QZIsPassedNetworkError(QZRESULT code)
{
    switch (code) {
    case QZR_REDIRECTION:
    case QZR_DOC_MISSING:
    case QZR_INVALID_FILE:
    case QZR_BAD_SERVER:
    case QZR_ADVANCED_SERVER:
    case QZR_OLD_SERVER:
    case QZR_SERVER_ALERT:
    case QZR_PROXY:
    case QZR_PROXY_RESPONSE:
    case QZR_ADVANCED_PROXY:
    case QZR_OLD_PROXY:
    case QZR_PALOMIR_NOT_SUPPORTED:
    case QZR_NO_LIVE_PALOMIR:
    case QZR_PALOMIR_NOT_ALLOWED:
    case QZR_DNR:
    case QZR_OUTOFMEMORY:
        return true;
    default:
        break;
    }
    const auto value = static_cast<uint32_t>(code);
    return value >= static_cast<uint32_t>(QZR_SERVER_ERRORS_FIRST) && value <= static_cast<uint32_t>(QZR_SERVER_ERRORS_LAST);
}

QZRESULT ConvertNetworkError(QZRESULT code)
{
    switch (code) {
    case QZR_OK:
    case QZR_NO_DATA:
    case QZR_WOULD_BLOCK:
    case QZR_AT_INTERRUPT:
        return QZR_OK;
    case QZR_NET_SOCKET_INVALID:
    case QZR_SERVER_DISCONNECTED:
    case QZR_GENERAL_NONET:
    case QZR_BLOCK_CANCELED:
    case QZR_MSG_TOOLARGE:
    case QZR_BAD_TRANSPORT:
        return code;
    default:
        return QZIsPassedNetworkError(code) ? code : QZR_SERVER_DISCONNECTED;
    }
}

int qz_maskaddr4(uint32_t* pulAddress, uint32_t ulPrefixLength)
{
    if (ulPrefixLength > 32)
        return 0;
    auto* bytes = reinterpret_cast<uint8_t*>(pulAddress);
    uint32_t toClear = 32 - ulPrefixLength;
    int index = 3;
    while (toClear >= 8) {
        bytes[index--] = 0;
        toClear -= 8;
    }
    if (toClear > 0)
        bytes[index] = static_cast<uint8_t>(bytes[index] & (0xFFu << toClear));
    return 1;
}

uint32_t QZGetIN4AddrClass(uint32_t a)
{
    if (a == 0)
        return 1;
    if ((a >> 24) == 127)
        return 2;
    if ((a >> 28) == 0xE)
        return 3;
    if (a == 0xFFFFFFFFu)
        return 4;
    if ((a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8)
        return 5;
    return 0;
}

int debug_out_sprintf(char* pszBuffer, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const int written = std::vsnprintf(pszBuffer, QZ_DEBUG_OUT_SIZE, pszFormat, args);
    va_end(args);
    pszBuffer[QZ_DEBUG_OUT_SIZE - 1] = '\0';
    return written;
}
