/*
 * Gives the base segmenter's default answers, which report success for the preparatory steps but
 * never start a transfer.
 */
#include "app/HLSProxy/KZHLSSegmenter.h"

bool KZHLSSegmenter::canSegmentAsset(const KZAsset&, bool) { return false; }

KZHLSSegmenter::KZHLSSegmenter(NSURL url, double targetDuration) : url_(std::move(url)), targetDuration_(targetDuration) {}

bool KZHLSSegmenter::retrieveMediaInfo(NSErrorPtr* error) {
    if (error) *error = nullptr;
    return true;
}

void KZHLSSegmenter::segmentWithCompletion(KZHLSSegmentationCompletion completion) {
    if (completion) completion(nullptr);
}

double KZHLSSegmenter::durationForSegment(std::uint32_t) { return 0; }

void KZHLSSegmenter::dataForSegment(std::uint32_t, KZHLSSegmentPreparation preparation, KZHLSSegmentDataCompletion) {
    // The ID 0 says that no transfer began, and the data completion is not called;
    // KZHLSSegmentFileResponse turns this into a 404.
    if (preparation) preparation(0, nullptr);
}

void KZHLSSegmenter::chunksForSegment(std::uint32_t, KZHLSSegmentPreparation preparation, KZHLSSegmentChunkCompletion) {
    if (preparation) preparation(0, nullptr);
}
