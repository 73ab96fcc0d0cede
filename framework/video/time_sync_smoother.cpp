#include "framework/video/time_sync_smoother.h"

#include <algorithm>

#include "framework/runtime/qz_ticks.h"

namespace {

// The average is kept in 0 .. 2^32 and differences are folded into a signed 32-bit range;
// both wrap by 2^32, so the clock does not slip when the tick count wraps.
constexpr double kSmootherWrap = 4294967296.0;

}  // namespace

uint32_t CQZTimeSyncSmoother::ScaledTick(uint32_t ulTick) const
{
    const int32_t v = velocity.load(std::memory_order_relaxed);
    if (v == 100)
        return ulTick;
    return static_cast<uint32_t>(static_cast<int64_t>(ulTick) * v / 100);
}

void CQZTimeSyncSmoother::OnTimeSync(uint32_t ulSyncTime) { OnTimeSyncTick(ulSyncTime, GetTickCount()); }

void CQZTimeSyncSmoother::OnTimeSyncTick(uint32_t ulSyncTime, uint32_t ulTick)
{
    lastRawTick = ulTick;
    const uint32_t s = ScaledTick(ulTick);
    const double d = static_cast<double>(s - ulSyncTime);
    double v = 0.0;
    uint32_t n = 0;
    if (sampleCount == 0) {
        v = d - average;
    } else {
        const uint32_t lastSync = lastSyncTime.load(std::memory_order_relaxed);
        const bool reverse = velocity.load(std::memory_order_relaxed) < 0;
        const uint32_t dTick = reverse ? lastSmoothedTick - s : s - lastSmoothedTick;
        const uint32_t dSync = reverse ? lastSync - ulSyncTime : ulSyncTime - lastSync;
        const bool jump = static_cast<int32_t>(dTick) >= 1 && dTick > dSync + (dSync >> 4);
        if (jump && badSeqCount <= maxBadSeqSamples) {
            ++badSeqCount;
            lastSampleAccepted = false;
            return;
        }
        if (jump) {
            sampleCount = 0;
            average = 0.0;
            v = d;
        } else {
            v = d - average;
            if (v > 2147483647.0)
                v -= kSmootherWrap;
            else if (v < -2147483648.0)
                v += kSmootherWrap;
            n = sampleCount;
        }
    }
    if (v < 0)
        n = std::min(n, speedupSamples);
    average += v / (n + 1);
    if (average >= kSmootherWrap)
        average -= kSmootherWrap;
    else if (average < 0)
        average += kSmootherWrap;
    const auto h = static_cast<uint32_t>(average);
    if (sampleCount != maxSamples)
        ++sampleCount;
    lastSmoothedTick = ulSyncTime + h;
    lastSyncTime.store(ulSyncTime, std::memory_order_relaxed);
    offset.store(h - packetTimeOffset.load(std::memory_order_relaxed), std::memory_order_relaxed);
    badSeqCount = 0;
    lastSampleAccepted = true;
}

void CQZTimeSyncSmoother::SetVelocity(int32_t lVelocity)
{
    if (lVelocity == velocity.load(std::memory_order_relaxed))
        return;
    const uint32_t now = ScaledTick(GetTickCount());
    const uint32_t oldOffset = offset.load(std::memory_order_relaxed);
    sampleCount = 0;
    badSeqCount = 0;
    lastSmoothedTick = 0;
    lastSyncTime.store(0, std::memory_order_relaxed);
    offset.store(0, std::memory_order_relaxed);
    velocity.store(lVelocity, std::memory_order_relaxed);
    OnTimeSyncTick(now - oldOffset, GetTickCount());
}

void CQZTimeSyncSmoother::ResetOffset()
{
    offset.store(lastSmoothedTick - lastSyncTime.load(std::memory_order_relaxed) -
                     packetTimeOffset.load(std::memory_order_relaxed),
                 std::memory_order_relaxed);
}

void CQZTimeSyncSmoother::ResetSampleCounts()
{
    sampleCount = 0;
    badSeqCount = 0;
}
