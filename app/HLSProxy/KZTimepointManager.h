#pragma once

// The cut points of one segmenter, by the segment each one starts (segment 0 has none), and the
// durations derived from them.

#include <cstdint>
#include <map>

#include "app/HLSProxy/KZTimepoint.h"

class KZTimepointManager {
public:
    void setStartingTimepoint(const KZTimepointPtr& timepoint, std::uint32_t segment);
    KZTimepointPtr startingTimepointForSegment(std::uint32_t segment) const;
    void discardRecoverySnapshotsForSegment(std::uint32_t segment);
    void discardAllRecoverySnapshots();
    double calcStartingPositionSecsForSegment(std::uint32_t segment) const;
    // The next segment's start; the total duration for the last.
    double calcEndingPositionSecsForSegment(std::uint32_t segment) const;
    // Ending less starting position, 0 when negative.
    double calcDurationForSegment(std::uint32_t segment) const;

    std::int32_t numberOfSegments = 0;
    double totalDurationSecs = 0;
    double maxSegmentDurationSecs = 0;
    double targetSegmentDurationSecs = 0;

private:
    std::map<std::uint32_t, KZTimepointPtr> startingTimepoints_;
};
