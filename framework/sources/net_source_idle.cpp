/*
 * Turns numbers, flags and result codes into decisions without touching the source, its protocol
 * or the registry; the one state kept is the wait's start tick and its two flags. Start opens a
 * wait, TimedOut measures it and Stop ends it. An error goes to NetSwitchFor first and to
 * TranslateNetError last, because the switch table lists the untranslated codes only.
 */
#include "framework/sources/net_source_idle.h"

#include <algorithm>

void QZNetDataWait::Start(bool bConnectionWait, uint32_t ulNow)
{
    m_ulStart = ulNow;
    m_bWaiting = true;
    m_bConnectionWait = bConnectionWait;
}

void QZNetDataWait::Stop()
{
    m_ulStart = 0;
    m_bWaiting = false;
}

bool QZNetDataWait::TimedOut(uint32_t ulNow, int32_t lMode, const QZNetTimeouts& timeouts) const
{
    if (!m_bWaiting)
        return false;
    // 64 bits keep seconds times 1000 from wrapping: 5,000,000 s become 5,000,000,000 ms, more
    // than 32 bits hold.
    uint64_t limit;
    if (m_bConnectionWait)
        limit = uint64_t{timeouts.ulConnectionSec} * 1000;
    else if (lMode == kTransportTCP)
        limit = timeouts.ulTCPMs;
    else if (lMode == kTransportUDP)
        limit = timeouts.ulUDPMs;
    else if (lMode == kTransportMulticast)
        limit = timeouts.ulMulticastMs;
    else
        limit = uint64_t{timeouts.ulServerSec} * 1000;
    // Unsigned subtraction stays right when the tick count wraps: a wait started at 0xFFFFFF00 and
    // tested at 0x100 has lasted 0x200, or 512 ms. A wait of exactly the limit has not timed out
    // yet.
    return uint32_t(ulNow - m_ulStart) > limit;
}

QZNetSwitch NetSwitchFor(QZRESULT result)
{
    if (result == QZR_NET_UDP || result == QZR_MULTICAST_UDP || result == QZR_NET_TCP || result == QZR_BAD_TRANSPORT)
        return QZNetSwitch::NextTransport;
    if (result == QZR_NET_CONNECT || result == QZR_SERVER_DISCONNECTED || result == QZR_SOCK_CONNRESET)
        return QZNetSwitch::NextProxyThenTransport;
    if (result == QZR_PALOMIR_NOT_SUPPORTED || result == QZR_NO_LIVE_PALOMIR || result == QZR_PALOMIR_NOT_ALLOWED)
        return QZNetSwitch::PalomirOff;
    if (result == QZR_FORCE_PALOMIR)
        return QZNetSwitch::ForcePalomir;
    return QZNetSwitch::None;
}

int32_t NextFixedTransport(int32_t lMode)
{
    if (lMode == kTransportUDP)
        return kTransportTCP;
    if (lMode == kTransportTCP)
        return kTransportHTTPCloak;
    return kTransportNone;
}

QZRESULT NetPalomirCheck(bool bOptionSupported, bool bAllowed, bool bLive)
{
    if (!bOptionSupported)
        return QZR_PALOMIR_NOT_SUPPORTED;
    if (!bAllowed)
        return QZR_PALOMIR_NOT_ALLOWED;
    if (bLive)
        return QZR_NO_LIVE_PALOMIR;
    return QZR_OK;
}

QZRESULT TranslateNetError(QZRESULT result, bool bProxyInUse, int32_t lMode, uint32_t ulTransportMask)
{
    if (result == QZR_DNR && bProxyInUse)
        return QZR_PROXY_DNR;
    if (result == QZR_NET_CONNECT) {
        if (bProxyInUse)
            return QZR_PROXY_NET_CONNECT;
        if (lMode == kTransportHTTPCloak && ulTransportMask == (1u << kTransportHTTPCloak))
            return QZR_HTTP_CONNECT;
    }
    return result;
}

bool NetLatencyPullBack(uint32_t ulLimit, uint32_t ulLatency)
{
    return ulLimit != 0 && ulLatency < ulLimit;
}

uint32_t NetLatencySeekTime(uint32_t ulLimit, uint32_t ulSyncOffset, uint32_t ulLastTimeSync)
{
    // With limit 2000, offset 500 and last sync 3000 the sum is -500, which the clamp turns into
    // 0; in 32 unsigned bits it would wrap.
    const int64_t llTime = int64_t{ulLimit} + ulSyncOffset - ulLastTimeSync;
    return static_cast<uint32_t>(std::clamp<int64_t>(llTime, 0, 0xFFFFFFFF));
}
