// Pumps the calling thread's engine loop through the media platform's kicker until a condition
// holds or a deadline passes, sleeping between passes while nothing is due soon. Header-only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_thread.h"

namespace clientkit_test {

// While the next callback of any of the scheduler's queues is due within kSpinBelowMs the pump
// passes again at once, as a loop polling the network would: a transfer's round trips with the
// network do not all enter a callback here (the sockets' read polls of 50 ms stand in for them),
// so sleeping would stretch each of them and let the peer's window shut early. Past that the
// thread sleeps in the platform scheduler's own wait until a callback is entered or run on
// another thread, or kWakeMs pass: the bound lets a condition that another thread makes true
// without entering a callback (a loopback server's count) be seen within a few milliseconds. The
// kicker's Wait2 is not used: after a wake-up with nothing due it sleeps on past its limit.
class KickerPump {
public:
    static constexpr uint32_t kWakeMs = 2;
    static constexpr uint32_t kSpinBelowMs = 60;

    // The platform's scheduler is the one it made for the calling thread.
    KickerPump(IQZMediaPlatformKicker2* kicker, IUnknown* platform)
        : m_kicker(kicker), m_scheduler(QZQueryAs<IQZScheduler2>(platform, IID_IQZScheduler2))
    {
    }
    ~KickerPump()
    {
        if (m_scheduler)
            m_scheduler->Release();
    }
    KickerPump(const KickerPump&) = delete;
    KickerPump& operator=(const KickerPump&) = delete;

    template <class Condition>
    bool Until(Condition condition, std::chrono::steady_clock::time_point deadline)
    {
        const uint32_t thread = QZGetCurrentThreadID();
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            uint32_t dueMs = 0;
            m_kicker->Kick2(thread, dueMs);
            // Kick2's due time leaves out the interrupt-safe queue (the sockets' polls), which the
            // passes run too.
            uint32_t anyDueMs = dueMs;
            if (m_scheduler && m_scheduler->GetNextEventDueTimeDiff(anyDueMs))
                dueMs = std::min(dueMs, anyDueMs);
            if (dueMs <= kSpinBelowMs || !m_scheduler)
                std::this_thread::yield();
            else if (!condition())
                m_scheduler->WaitForNextEvent(std::min(dueMs - kSpinBelowMs, kWakeMs));
        }
        return true;
    }

private:
    IQZMediaPlatformKicker2* m_kicker;
    IQZScheduler2* m_scheduler;
};

}  // namespace clientkit_test
