/*
 * Keeps the cut points in a map by segment number and derives positions on demand. A segment ends
 * where the next one's point lies, so replacing one point changes the durations on both sides of
 * it.
 */
#include "app/HLSProxy/KZTimepointManager.h"

void KZTimepointManager::setStartingTimepoint(const KZTimepointPtr& timepoint, std::uint32_t segment) {
    startingTimepoints_[segment] = timepoint;
}

KZTimepointPtr KZTimepointManager::startingTimepointForSegment(std::uint32_t segment) const {
    auto found = startingTimepoints_.find(segment);
    return found == startingTimepoints_.end() ? nullptr : found->second;
}

void KZTimepointManager::discardRecoverySnapshotsForSegment(std::uint32_t segment) {
    if (auto point = startingTimepointForSegment(segment)) point->discardRecoverySnapshots();
}

void KZTimepointManager::discardAllRecoverySnapshots() {
    for (auto& [segment, point] : startingTimepoints_) point->discardRecoverySnapshots();
}

double KZTimepointManager::calcStartingPositionSecsForSegment(std::uint32_t segment) const {
    auto point = startingTimepointForSegment(segment);
    return point ? point->dtsPositionSecs : 0;
}

double KZTimepointManager::calcEndingPositionSecsForSegment(std::uint32_t segment) const {
    auto point = startingTimepointForSegment(segment + 1);
    // With points at 6 s and 12 s for segments 1 and 2 and a total of 15 s, segment 1 lasts 6 s
    // and segment 2 lasts 3 s.
    return point ? point->dtsPositionSecs : totalDurationSecs;
}

double KZTimepointManager::calcDurationForSegment(std::uint32_t segment) const {
    const double duration = calcEndingPositionSecsForSegment(segment) - calcStartingPositionSecsForSegment(segment);
    return duration < 0 ? 0 : duration;
}
