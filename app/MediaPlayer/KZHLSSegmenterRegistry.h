#pragma once

#include <functional>
#include <memory>

#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "platform/foundation/ns_url.h"

class KZAsset;

// A segmenter made by the registry for one asset: the URL it segments and its target segment length.
class KZHLSRegisteredSegmenter : public KZHLSSegmenter {
public:
    KZHLSRegisteredSegmenter(NSURL url, double targetDuration) : url_(std::move(url)), targetDuration_(targetDuration) {}
    const NSURL& URL() const { return url_; }
    double targetDuration() const { return targetDuration_; }

private:
    NSURL url_;
    double targetDuration_;
};

// Which segmenter of the local HLS proxy can repackage an asset. Until the proxy's own segmenter exists
// this is a stand-in: whether an asset can be segmented is answered by the installed test, NO without one.
class KZHLSSegmenterRegistry {
public:
    using CanSegment = std::function<bool(const KZAsset& asset, bool ignoreCodecInfo)>;

    // YES when a segmenter can take the asset (its codecs considered or ignored); then, when asked for,
    // a new segmenter for the asset's URL with a target duration of 10 s.
    static bool canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo,
                                std::shared_ptr<KZHLSSegmenter>* segmenter);

    // Installs the answer of canSegmentAsset (an empty function: NO for every asset).
    static void setCanSegment(CanSegment canSegment);
};
