#pragma once

#include <memory>

#include "app/MediaPlayer/KZFMDemuxerDisplayLink.h"
#include "platform/graphics/display_link.h"

// The demuxer's display link over the platform's: on every screen refresh of the main run loop it has the
// video decoder draw its frame. It may be made, paused and invalidated from any thread; the platform link
// is made, changed and ended on the main queue, in the order asked.
class KZFMDisplayLink : public KZFMDemuxerDisplayLink, public std::enable_shared_from_this<KZFMDisplayLink> {
public:
    static std::shared_ptr<KZFMDisplayLink> make(const std::shared_ptr<KZFMDecoder>& videoDecoder,
                                                 std::shared_ptr<CADisplayLinkClock> clock = nullptr);
    void setPaused(bool paused) override;
    void invalidate() override;

    // The platform link once made on the main queue; main thread only.
    const CADisplayLinkPtr& platformLink() const { return link_; }

private:
    KZFMDisplayLink() = default;

    CADisplayLinkPtr link_;
};
