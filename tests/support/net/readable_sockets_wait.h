// A wait for the polled network layer's sockets: tests that run its polling pass on their own
// thread sleep here between passes instead of spinning. Header-only.
#pragma once

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "framework/net/platform/unix/unix_net.h"

namespace net_test_support {

// Sleeps until one of the sockets whose read the network layer waits on is readable, or the limit
// passes (at most a millisecond: connects, accepts and lookups are only seen by polling).
inline void WaitForReadableSockets(std::chrono::microseconds limit = std::chrono::milliseconds(1))
{
    if (limit.count() <= 0)
        return;
    fd_set readable;
    FD_ZERO(&readable);
    int32_t count = 0;
    unix_net::add_select(&count, &readable, nullptr, nullptr);
    timeval wait{0, static_cast<suseconds_t>(std::min<int64_t>(limit.count(), 1000))};
    select(count, &readable, nullptr, nullptr, &wait);
}

}  // namespace net_test_support
