/*
 * Builds an asset out of ranges taken from other assets' tracks. Ranges are checked and appended
 * to a track one after another; the composition then reports where to read each filled track and
 * presents it as an ordinary asset track. The composition's lock guards its track list and each
 * track's lock guards its segments and path. Readers work on copies, so no lock is held while
 * source assets are queried.
 */
#include "platform/avfoundation/av_mutable_composition.h"

#include <algorithm>

#include "platform/avfoundation/av_error.h"

namespace {

// The composition's own error of a refused insertion.
constexpr long AVErrorInvalidCompositionTrackSegmentSourceStartTime = -11822;

// All refusals share one domain and code; only the failure reason tells them apart.
NSErrorPtr insertionError(const std::string& reason) {
    return NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorInvalidCompositionTrackSegmentSourceStartTime,
                                    {{NSLocalizedDescriptionKey, Value("The operation could not be completed")},
                                     {NSLocalizedFailureReasonErrorKey, Value(reason)}});
}

}  // namespace

bool AVMutableCompositionTrack::insertTimeRange(const CMTimeRange& timeRange, const AVAssetTrackPtr& track,
                                                const AVURLAssetPtr& asset, CMTime atTime, NSErrorPtr* error) {
    // The error pointer may be null, and it is left untouched on success.
    auto fail = [&](const std::string& reason) {
        if (error) *error = insertionError(reason);
        return false;
    };
    if (!track || !asset) return fail("No track to insert");
    const auto tracks = asset->tracks();
    if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) return fail("The track is not of the asset");
    if (track->mediaType() != mediaType_) return fail("The track's media type differs");
    // Numeric times are required before any arithmetic, as indefinite or infinite ones have no
    // usable end. Zero and negative durations are refused too.
    if (!CMTIMERANGE_IS_VALID(timeRange) || !CMTIME_IS_NUMERIC(timeRange.start) || !CMTIME_IS_NUMERIC(timeRange.duration) ||
        CMTimeCompare(timeRange.duration, kCMTimeZero) <= 0)
        return fail("The time range is empty or invalid");
    const CMTimeRange available = track->timeRange();
    // Both ends may touch the track's bounds: in a track from 0 to 10 s, 2 s from 8 s fits and 3 s
    // from 8 s does not.
    if (CMTimeCompare(timeRange.start, available.start) < 0 ||
        CMTimeCompare(CMTimeRangeGetEnd(timeRange), CMTimeRangeGetEnd(available)) > 0)
        return fail("The time range lies outside the track");
    // Held from computing the end to appending, so two threads cannot both place a segment at the
    // same end.
    std::lock_guard lock(mutex_);
    // The first segment must start at 0. After a 4 s segment at 0 the next must start at 4 s, so
    // there are no gaps or overlaps.
    const CMTime end = segments_.empty() ? kCMTimeZero
                                         : CMTimeAdd(segments_.back().targetStart, segments_.back().sourceRange.duration);
    if (!CMTIME_IS_NUMERIC(atTime) || CMTimeCompare(atTime, end) != 0) return fail("Segments follow each other from 0");
    segments_.push_back({asset, track, timeRange, atTime});
    return true;
}

void AVMutableCompositionTrack::setAllowedDataReferencePath(std::string path) {
    std::lock_guard lock(mutex_);
    allowedDataReferencePath_ = std::move(path);
}

std::vector<AVMutableCompositionTrack::Segment> AVMutableCompositionTrack::segments() const {
    std::lock_guard lock(mutex_);
    return segments_;
}

std::string AVMutableCompositionTrack::allowedDataReferencePath() const {
    std::lock_guard lock(mutex_);
    return allowedDataReferencePath_;
}

AVMutableCompositionTrackPtr AVMutableComposition::addMutableTrackWithMediaType(const std::string& mediaType,
                                                                                int preferredTrackID) {
    std::lock_guard lock(mutex_);
    // Reads tracks_ without locking, so it may run only while mutex_ is held.
    auto inUse = [&](int id) {
        return std::any_of(tracks_.begin(), tracks_.end(), [id](const auto& track) { return track->trackID() == id; });
    };
    int trackID = preferredTrackID;
    // Falls back to the lowest free ID from 1 up: with 1 and 3 taken, asking for 3 gives 2.
    if (trackID <= 0 || inUse(trackID)) {
        trackID = 1;
        while (inUse(trackID)) ++trackID;
    }
    auto track = std::make_shared<AVMutableCompositionTrack>(trackID, mediaType);
    tracks_.push_back(track);
    // The composition keeps the same object, so segments the caller inserts later are seen by it.
    return track;
}

std::vector<AVMutableCompositionTrackPtr> AVMutableComposition::compositionTracks() const {
    std::lock_guard lock(mutex_);
    return tracks_;
}

std::vector<AVPlaybackSource> AVMutableComposition::playbackSources() const {
    std::vector<AVPlaybackSource> sources;
    for (const auto& track : compositionTracks()) {
        const auto segments = track->segments();
        if (segments.empty()) continue;
        // The track ID is that of the source track within its own file, not the composition's ID,
        // since it goes with the source's URL.
        sources.push_back({segments.front().asset->URL(), track->mediaType(), segments.front().track->trackID(),
                           track->allowedDataReferencePath()});
    }
    return sources;
}

// Never sets an error; a composition without segments gives no tracks and a zero duration.
AVAssetContents AVMutableComposition::readContents(NSErrorPtr*) const {
    AVAssetContents contents;
    contents.duration = kCMTimeZero;
    for (const auto& track : compositionTracks()) {
        const auto segments = track->segments();
        if (segments.empty()) continue;
        const CMTime end = CMTimeAdd(segments.back().targetStart, segments.back().sourceRange.duration);
        // The longest track decides: ends of 4 s and 6 s give 6 s.
        if (CMTimeCompare(end, contents.duration) > 0) contents.duration = end;
        // The first segment's source supplies the format, size and rates for the whole track,
        // while ID and media type come from the composition track.
        const AVAssetTrackPtr& source = segments.front().track;
        AVAssetTrackProperties properties;
        properties.trackID = track->trackID();
        properties.mediaType = track->mediaType();
        properties.formatDescriptions = source->formatDescriptions();
        properties.naturalSize = source->naturalSize();
        properties.preferredTransform = source->preferredTransform();
        properties.estimatedDataRate = source->estimatedDataRate();
        properties.nominalFrameRate = source->nominalFrameRate();
        // Expressed on the composition's time line, so it starts at 0 even when the source range
        // starts later.
        properties.timeRange = CMTimeRangeMake(kCMTimeZero, end);
        properties.languageCode = source->languageCode();
        contents.tracks.push_back(std::make_shared<AVAssetTrack>(properties));
    }
    return contents;
}
