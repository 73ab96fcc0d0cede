#include "app/Device/KZDevice.h"

#include "platform/dispatch/queue.h"

void KZDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>&, int, const NSObjectPtr&, unsigned,
                                  ResolvePlaybackHandler handler) {
    DispatchQueuePtr queue = DispatchQueue::current();
    if (!queue) queue = DispatchQueue::global();
    queue->async([handler = std::move(handler)] { handler(KZResolvedPlayback{}); });
}

NSURL KZDevice::downloadURLForArtworkURL(const NSURL&, const std::string&, const CGSize&) { return NSURL(); }
