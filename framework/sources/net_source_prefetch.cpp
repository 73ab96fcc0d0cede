#include "framework/sources/net_source_prefetch.h"

#include <algorithm>
#include <limits>

namespace {

enum : uint32_t {
    kTime = 1,
    kPercentOfDuration = 2,
    kBytes = 3,
    kPercentOfBytes = 4,
    kRate = 5,
    kPercentOfBandwidth = 6,
};

uint32_t Clamped(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

} // namespace

QZPrefetchStep PrefetchStep(const std::vector<QZPrefetchFigures>& streams, uint32_t& ulType, uint32_t& ulValue,
                            const QZPrefetchClip& clip)
{
    if (streams.empty())
        return QZPrefetchStep::kGoOn;
    if (std::all_of(streams.begin(), streams.end(), [](const QZPrefetchFigures& f) { return f.done; }))
        return QZPrefetchStep::kEnded;
    if (ulType == kPercentOfDuration) {
        ulType = kTime;
        ulValue = Clamped(uint64_t{ulValue} * clip.durationMs / 100);
    } else if (ulType == kPercentOfBytes) {
        // Percent of the bytes of the whole clip: bits per second over 8, times seconds.
        ulType = kBytes;
        ulValue = Clamped(uint64_t{ulValue} * clip.bandwidth * clip.durationMs / 800000);
    } else if (ulType == kPercentOfBandwidth) {
        ulType = kRate;
        ulValue = Clamped(uint64_t{ulValue} * clip.bandwidthPreference / 100);
    }
    switch (ulType) {
    case kTime: {
        // Every stream still fetching has the span buffered.
        bool bReached = true;
        for (const QZPrefetchFigures& f : streams)
            bReached = bReached && (f.done || (f.highest >= f.lowest && f.highest - f.lowest >= ulValue));
        return bReached ? QZPrefetchStep::kEnded : QZPrefetchStep::kGoOn;
    }
    case kBytes: {
        uint64_t total = 0;
        for (const QZPrefetchFigures& f : streams)
            total += f.bytes;
        return total >= ulValue ? QZPrefetchStep::kEnded : QZPrefetchStep::kGoOn;
    }
    case kRate:
        return clip.rtsp ? QZPrefetchStep::kLimitRate : QZPrefetchStep::kEnded;
    default:
        return QZPrefetchStep::kGoOn;
    }
}
