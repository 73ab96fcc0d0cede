// When a prefetching network source has fetched enough: every stream done, or the goal the
// prefetch was given reached. Goals: 1 a time span buffered (ms), 3 bytes buffered, 2 a percent
// of the clip's duration (becomes 1), 4 a percent of the clip's bytes (becomes 3), 6 a percent
// of the "Bandwidth" preference (becomes 5), 5 a delivery rate to fetch at (bits per second).
#pragma once

#include <cstdint>
#include <vector>

// The protocol's buffering figures of one stream.
struct QZPrefetchFigures {
    uint32_t lowest = 0;
    uint32_t highest = 0;
    uint32_t bytes = 0;
    bool done = false;
};

struct QZPrefetchClip {
    uint32_t durationMs = 0;
    // Bits per second.
    uint32_t bandwidth = 0;
    uint32_t bandwidthPreference = 0;
    bool rtsp = true;
};

enum class QZPrefetchStep {
    kGoOn,
    kEnded,
    // The source asks its transport for the goal's rate, then prefetches without a goal.
    kLimitRate,
};

// Converts the percent goals in place once, and tells what the figures come to.
QZPrefetchStep PrefetchStep(const std::vector<QZPrefetchFigures>& streams, uint32_t& ulType, uint32_t& ulValue,
                            const QZPrefetchClip& clip);
