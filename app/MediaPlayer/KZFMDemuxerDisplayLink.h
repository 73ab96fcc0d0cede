#pragma once

#include <functional>
#include <memory>

class KZFMDecoder;

// The screen-refresh timer that has the video decoder draw its frames on the main run loop. The demuxer
// makes one when playback starts with video, pauses it with playback and invalidates it at the end.
class KZFMDemuxerDisplayLink {
public:
    virtual ~KZFMDemuxerDisplayLink() = default;
    virtual void setPaused(bool paused) = 0;
    virtual void invalidate() = 0;
};

// Makes the display link driving the given video decoder, already added to the main run loop.
using KZFMDemuxerDisplayLinkMaker =
    std::function<std::shared_ptr<KZFMDemuxerDisplayLink>(const std::shared_ptr<KZFMDecoder>& videoDecoder)>;
