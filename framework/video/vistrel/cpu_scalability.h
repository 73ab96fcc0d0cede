// TWCpuScalability: keeps a Vistrel stream's decoding cost in step with the time it has. A
// window of the last second of frames gives decode, skip and post-processing times; they are
// compared with a CPU budget and the queue's health, and the stream's quality switches are
// turned off or on: frame-rate upsampling, the post filter, CPU steps 1 and 2 and a skip level
// for non-reference frames.
#pragma once

#include <cstdint>
#include <deque>

struct TWSwitches {
    bool postFilter = false;
    bool upsampling = true;
    bool nonReferenceDecoding = true;
    bool cpuStep1 = true;
    bool cpuStep2 = true;
};

struct TWScalabilityEntry {
    uint32_t decodeTime = 0;
    bool decoded = false;
    uint32_t postTime = 0;
    uint32_t interpolated = 0;
    uint32_t timestamp = 0;
};

struct TWScalabilitySums {
    uint32_t span = 0;
    uint32_t decoded = 0;
    uint32_t skipped = 0;
    uint32_t skippedWithCost = 0;
    uint32_t interpolated = 0;
    uint32_t decodeTime = 0;
    uint32_t skipTime = 0;
    uint32_t postTime = 0;
};

// The caller's decoded-picture queue and playback position.
struct TWQueueStatus {
    uint32_t waiting = 0;
    uint32_t capacity = 2;
    uint32_t oldestTimestamp = 0;
    uint32_t lastDecodedTimestamp = 0;
    uint32_t playbackTime = 0;
};

inline constexpr uint32_t kTWBudgetMin = 400;
inline constexpr uint32_t kTWBudgetMax = 800;
inline constexpr uint32_t kTWWindowEntries = 30;
inline constexpr uint32_t kTWNoteMorePictures = 0x01;
inline constexpr uint32_t kTWNoteNoPicture = 0x08;
inline constexpr uint32_t kTWNoteInterpolated = 0x20;

class TWCpuScalability {
public:
    void UpdateScalabilityInfo(uint32_t decodeTime, uint32_t notes, uint32_t interpolatedCount, uint32_t postTime,
                               uint32_t timestamp);
    // One pass of the control before an input frame.
    void CpuScalability();
    // Queue health 0-4 from the queue status; a decoder behind playback counts as no lead.
    uint32_t QueueHealth() const;
    // After a resequence: not engaged (budget, level and window persist).
    void Resequence() { engaged = false; }
    // Turns off every switch whose forbid flag is set.
    void ApplyForbidden();

    const std::deque<TWScalabilityEntry>& Window() const { return window; }
    const TWScalabilitySums& Sums() const { return sums; }

    TWSwitches switches;
    TWSwitches forbidden{false, false, false, false, false};
    uint32_t budget = kTWBudgetMax;
    bool engaged = false;
    uint32_t skipLevel = 0;
    uint32_t lastSwitchChange = 0;
    uint32_t referenceTime = 0;
    double smoothingTime = 0;
    uint32_t framesPastStart = 0;
    TWQueueStatus queue;

private:
    void Recompute();
    uint32_t PostFilterCost(uint32_t cost) const;

    std::deque<TWScalabilityEntry> window;
    TWScalabilitySums sums;
};
