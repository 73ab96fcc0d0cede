#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfoundation/cm_time.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"

// What a player item learns when its media opens.
struct AVPlaybackMediaInfo {
    CMTime duration = kCMTimeInvalid;
    CGSize presentationSize;
    bool hasAudio = false;
    bool hasVideo = false;
};

// The events of a running pipeline, called on its own thread.
struct AVPlaybackPipelineEvents {
    std::function<void(const CVPixelBufferRef& picture)> pictureDue;
    std::function<void()> playedToEnd;
    std::function<void(const NSErrorPtr& error)> failedToPlayToEnd;
};

// Where a pipeline reads from: a URL, and which of its streams (a media type and a track ID; an
// empty type takes the best video and audio streams). A movie's data references are followed only to
// the one file named here, and only when it is named.
struct AVPlaybackSource {
    NSURL url;
    std::string mediaType;
    int trackID = 0;
    std::string allowedDataReferencePath;
};

// Decodes one medium on a thread of its own: pictures converted to BGRA and handed out when due,
// sound converted to 16-bit interleaved PCM and written to the default sound sink at the player's
// volume. The clock follows the frames the sink has played while sound plays at rate 1; at any other
// rate, or without sound, it follows the wall clock times the rate (sound is then left out).
class AVPlaybackPipeline {
public:
    // Opens the medium (file URLs with the file protocol only, http(s) with the network protocols only);
    // none with an error when it cannot be opened or has neither sound nor pictures. Blocks: call it
    // off the main thread.
    static std::unique_ptr<AVPlaybackPipeline> open(const NSURL& url, AVPlaybackPipelineEvents events, NSErrorPtr* error);
    // The same over several sources played together (the first video and the first audio stream found
    // in them, in order).
    static std::unique_ptr<AVPlaybackPipeline> open(const std::vector<AVPlaybackSource>& sources,
                                                    AVPlaybackPipelineEvents events, NSErrorPtr* error);
    ~AVPlaybackPipeline();
    AVPlaybackPipeline(const AVPlaybackPipeline&) = delete;
    AVPlaybackPipeline& operator=(const AVPlaybackPipeline&) = delete;

    const AVPlaybackMediaInfo& info() const { return info_; }
    // 0 pauses; the pipeline starts paused.
    void setRate(float rate);
    void setVolume(float volume);
    // Pictures larger than needed to cover width x height pixels are converted at the smaller size that
    // covers it (their shape kept): what a layer of that size shows loses nothing. Zero: the decoded size.
    void setLargestPictureSize(std::size_t width, std::size_t height);
    // Seconds on the media's clock, within 0 and the duration.
    double currentTime() const;
    // Moves to the time: back to the key frame at or before it, then decodes forward, leaving out what
    // ends before target - toleranceBefore. The handler gets false when a later seek replaced this one.
    void seek(double target, double toleranceBefore, double toleranceAfter, std::function<void(bool finished)> handler);

    struct Core;

private:
    AVPlaybackPipeline(std::shared_ptr<Core> core, std::thread thread, AVPlaybackMediaInfo info);
    std::shared_ptr<Core> core_;
    std::thread thread_;
    AVPlaybackMediaInfo info_;
};
