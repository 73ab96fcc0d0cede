#include "framework/sources/shim_utils.h"

#include <bit>

QZRESULT CQZShimUtils::TranslateFromQZSockOpt(uint32_t ulOption, QZ_SOCKET_OPTION& translated)
{
    switch (ulOption) {
    case 8:
        translated = QZ_SOCKOPT_REUSE_ADDR;
        return QZR_OK;
    case 10:
        translated = QZ_SOCKOPT_BROADCAST;
        return QZR_OK;
    case 11:
        translated = QZ_SOCKOPT_SET_SENDBUF_SIZE;
        return QZR_OK;
    case 12:
        translated = QZ_SOCKOPT_SET_RECVBUF_SIZE;
        return QZR_OK;
    case 15:
        translated = QZ_SOCKOPT_IP_TOS;
        return QZR_OK;
    case 21:
        translated = QZ_SOCKOPT_MULTICAST_IF;
        return QZR_OK;
    default:
        return QZR_FAIL;
    }
}

uint32_t CQZShimUtils::SwapUINT32(uint32_t ulValue)
{
    return (ulValue >> 24) | ((ulValue >> 8) & 0xFF00) | ((ulValue << 8) & 0xFF0000) | (ulValue << 24);
}

uint16_t CQZShimUtils::SwapUINT16(uint16_t unValue) { return static_cast<uint16_t>((unValue >> 8) | (unValue << 8)); }

uint32_t CQZShimUtils::ToNetOrder(uint32_t ulValue)
{
    return std::endian::native == std::endian::little ? SwapUINT32(ulValue) : ulValue;
}
