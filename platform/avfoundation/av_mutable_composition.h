#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_playback_pipeline.h"
#include "platform/foundation/ns_error.h"

// One track of a composition: the media of a track of another asset, placed on the composition's
// time line. The player plays a track's first segment from its start.
class AVMutableCompositionTrack : public NSObject {
public:
    AVMutableCompositionTrack(int trackID, std::string mediaType) : trackID_(trackID), mediaType_(std::move(mediaType)) {}

    int trackID() const { return trackID_; }
    const std::string& mediaType() const { return mediaType_; }
    // Places the range of a track of a URL asset at a time. Fails (answering false with an error) for
    // a missing track or asset, a track not of the asset, a track of another media type, an invalid or
    // empty range, a range outside the track, or a time other than the end of what is placed already.
    bool insertTimeRange(const CMTimeRange& timeRange, const AVAssetTrackPtr& track, const AVURLAssetPtr& asset,
                         CMTime atTime, NSErrorPtr* error);
    // The one file the track's media may read through its source's data references; none: none.
    void setAllowedDataReferencePath(std::string path);

    struct Segment {
        AVURLAssetPtr asset;
        AVAssetTrackPtr track;
        CMTimeRange sourceRange;
        CMTime targetStart;
    };
    std::vector<Segment> segments() const;
    std::string allowedDataReferencePath() const;

private:
    const int trackID_;
    const std::string mediaType_;
    mutable std::mutex mutex_;
    std::vector<Segment> segments_;
    std::string allowedDataReferencePath_;
};

using AVMutableCompositionTrackPtr = std::shared_ptr<AVMutableCompositionTrack>;

// Tracks of several assets played as one. Its keys load from its tracks as they stand at the first
// load: build it before asking for them.
class AVMutableComposition : public AVAsset {
public:
    static std::shared_ptr<AVMutableComposition> composition() { return std::make_shared<AVMutableComposition>(); }

    // A new empty track; a preferred ID of 0 (or one in use) takes the next free ID.
    AVMutableCompositionTrackPtr addMutableTrackWithMediaType(const std::string& mediaType, int preferredTrackID = 0);
    std::vector<AVMutableCompositionTrackPtr> compositionTracks() const;
    // Where the player reads: for each track with media, its first segment's source.
    std::vector<AVPlaybackSource> playbackSources() const;

protected:
    AVAssetContents readContents(NSErrorPtr* error) const override;

private:
    mutable std::mutex mutex_;
    std::vector<AVMutableCompositionTrackPtr> tracks_;
};

using AVMutableCompositionPtr = std::shared_ptr<AVMutableComposition>;
