// The video renderer's playback clock: a running average of the velocity-scaled tick count
// minus the media time of each time sync. Syncs that jump (the local clock ran clearly
// faster than media time) are rejected for a while, so that a stall does not drag the clock.
// Only the engine thread changes it; the display side reads offset, lastSyncTime,
// packetTimeOffset and velocity from other threads, which are therefore atomic.
#pragma once

#include <atomic>
#include <cstdint>

class CQZTimeSyncSmoother {
public:
    CQZTimeSyncSmoother() = default;
    virtual ~CQZTimeSyncSmoother() = default;
    CQZTimeSyncSmoother(const CQZTimeSyncSmoother&) = delete;
    CQZTimeSyncSmoother& operator=(const CQZTimeSyncSmoother&) = delete;

    void OnTimeSync(uint32_t ulSyncTime);
    void OnTimeSyncTick(uint32_t ulSyncTime, uint32_t ulTick);
    // Restarts the average from the current playback time at the new velocity.
    void SetVelocity(int32_t lVelocity);
    // The offset as of the last sync, against the current packet time offset.
    void ResetOffset();
    // The next sync replaces the average.
    void ResetSampleCounts();

    // The tick count scaled by the velocity (64-bit product, truncated to 32 bits).
    uint32_t ScaledTick(uint32_t ulTick) const;

    uint32_t sampleCount = 0;
    uint32_t maxSamples = 30;
    uint32_t speedupSamples = 8;
    uint32_t badSeqCount = 0;
    uint32_t maxBadSeqSamples = 0;
    std::atomic<uint32_t> packetTimeOffset{0};
    uint32_t lastSmoothedTick = 0;
    uint32_t lastRawTick = 0;
    std::atomic<uint32_t> lastSyncTime{0};
    std::atomic<uint32_t> offset{0};
    std::atomic<int32_t> velocity{100};
    std::atomic<bool> timeBaseValid{false};
    bool lastSampleAccepted = true;
    double average = 0.0;
};
