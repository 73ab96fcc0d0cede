// The network source's idle-step decisions, apart from the source so that each can be checked
// on its own: the data-wait time-outs, what a failure before the first data switches (the
// transport, the proxy, Palomir), the fixed transport order, the one-time Palomir check, how
// the remaining error is reported and the live latency pull-back.
#pragma once

#include <cstdint>

#include "framework/interfaces/network_services.h"
#include "framework/net/net_results.h"

// The source's time-outs: server and connection in seconds, data waits in milliseconds.
struct QZNetTimeouts {
    uint32_t ulServerSec = 90;
    uint32_t ulConnectionSec = 20;
    uint32_t ulUDPMs = 3000;
    uint32_t ulMulticastMs = 3000;
    uint32_t ulTCPMs = 3000;
};

// Waiting for data (or for the connection) since a tick count.
class QZNetDataWait {
public:
    void Start(bool bConnectionWait, uint32_t ulNow);
    void Stop();
    // The time from the wait's start to the first data.
    uint32_t FirstData(uint32_t ulNow) const { return ulNow - m_ulStart; }
    // True when the wait has lasted past its limit: the connection time-out for a connection
    // wait, else the current transport's (the server time-out for HTTP cloaking or none).
    bool TimedOut(uint32_t ulNow, int32_t lMode, const QZNetTimeouts& timeouts) const;
    bool Waiting() const { return m_bWaiting; }
    bool ConnectionWait() const { return m_bConnectionWait; }

private:
    uint32_t m_ulStart = 0;
    bool m_bWaiting = false;
    bool m_bConnectionWait = false;
};

// What a failure before the first data asks of the source.
enum class QZNetSwitch {
    None,
    // Set up again with the next transport.
    NextTransport,
    // On HTTP cloaking the next proxy first, then the next transport.
    NextProxyThenTransport,
    // Palomir off, no preferred mode, set up again.
    PalomirOff,
    // Palomir on and allowed, then the next transport.
    ForcePalomir,
};
QZNetSwitch NetSwitchFor(QZRESULT result);

// The next transport when the order is fixed (Palomir, or no transport memory): UDP to TCP,
// TCP to HTTP cloaking, nothing after that.
int32_t NextFixedTransport(int32_t lMode);

// The one-time Palomir check of a set-up with Palomir on: QZR_OK when it may go on.
QZRESULT NetPalomirCheck(bool bOptionSupported, bool bAllowed, bool bLive);

// Whether a live source pulls its audio back to its latency limit: a limit is set and the
// current latency is below it.
bool NetLatencyPullBack(uint32_t ulLimit, uint32_t ulLatency);
// The audio time it seeks to: the limit plus the live sync offset less the last time sync,
// never before 0.
uint32_t NetLatencySeekTime(uint32_t ulLimit, uint32_t ulSyncOffset, uint32_t ulLastTimeSync);

// The error as reported: a name or connect failure through a proxy is the proxy's; a connect
// failure on HTTP cloaking with HTTP alone allowed is an HTTP connect failure.
QZRESULT TranslateNetError(QZRESULT result, bool bProxyInUse, int32_t lMode, uint32_t ulTransportMask);
