/*
 * Answers whether an asset can be segmented by asking one installed test, and makes a new
 * segmenter on a yes.
 */
#include "app/MediaPlayer/KZHLSSegmenterRegistry.h"

#include <mutex>

#include "app/MediaPlayer/KZAsset.h"

namespace {

constexpr double kTargetSegmentDuration = 10.0;

struct Installed {
    std::mutex mutex;
    KZHLSSegmenterRegistry::CanSegment canSegment;
};

Installed& installed() {
    static Installed instance;
    return instance;
}

}  // namespace

bool KZHLSSegmenterRegistry::canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo,
                                             std::shared_ptr<KZHLSSegmenter>* segmenter) {
    // The test is copied under the lock and run after its release, so it may itself call
    // setCanSegment.
    CanSegment canSegment;
    {
        std::lock_guard lock(installed().mutex);
        canSegment = installed().canSegment;
    }
    if (!canSegment || !canSegment(asset, ignoreCodecInfo)) return false;
    // A null segmenter asks for the answer alone; on a no, *segmenter keeps its old value.
    if (segmenter) *segmenter = std::make_shared<KZHLSRegisteredSegmenter>(asset.URL(), kTargetSegmentDuration);
    return true;
}

void KZHLSSegmenterRegistry::setCanSegment(CanSegment canSegment) {
    std::lock_guard lock(installed().mutex);
    installed().canSegment = std::move(canSegment);
}
