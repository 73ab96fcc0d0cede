/*
 * Draws video frames in step with the display. Making, pausing and ending the link are each queued
 * on the main queue, so link_ is touched there alone and a call made after make finds it already
 * set. The link's action holds the decoder weakly: a refresh after the decoder has gone draws
 * nothing.
 */
#include "app/MediaPlayer/KZFMDisplayLink.h"

#include "app/MediaPlayer/KZFMVideoDecoder.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

std::shared_ptr<KZFMDisplayLink> KZFMDisplayLink::make(const std::shared_ptr<KZFMDecoder>& videoDecoder,
                                                       std::shared_ptr<CADisplayLinkClock> clock) {
    std::shared_ptr<KZFMDisplayLink> displayLink(new KZFMDisplayLink());
    // A decoder of another type casts to null, which leaves a link that ticks without drawing.
    std::weak_ptr<KZFMVideoDecoder> weakDecoder = std::dynamic_pointer_cast<KZFMVideoDecoder>(videoDecoder);
    DispatchQueue::main()->async([displayLink, weakDecoder, clock = std::move(clock)] {
        displayLink->link_ = CADisplayLink::displayLinkWithAction(
            [weakDecoder](CADisplayLink&) {
                if (auto decoder = weakDecoder.lock()) decoder->drawFrame();
            },
            clock);
        displayLink->link_->addToRunLoop(NSRunLoop::mainRunLoop());
    });
    return displayLink;
}

void KZFMDisplayLink::setPaused(bool paused) {
    DispatchQueue::main()->async([self = shared_from_this(), paused] {
        if (self->link_) self->link_->setPaused(paused);
    });
}

void KZFMDisplayLink::invalidate() {
    DispatchQueue::main()->async([self = shared_from_this()] {
        if (self->link_) self->link_->invalidate();
    });
}
