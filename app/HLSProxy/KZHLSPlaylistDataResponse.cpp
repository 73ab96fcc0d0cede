/*
 * Drives a segmenter to the segmented state, renders its durations as playlist text and serves
 * that text as an HTTP body. Creation starts the work, and success and failure alike end in
 * finish, which fills in the body or the status and lets the headers go. The completion may come
 * while the server is asking for headers or reading, so one lock guards the body, the offset, the
 * status and the header flags. The segmenter and the listener are called outside that lock.
 */
#include "app/HLSProxy/KZHLSPlaylistDataResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/foundation/ns_url.h"

namespace {

// A segment's length in seconds to the millisecond, rounded up: whole seconds would add up to a longer
// stream than the file (three segments of a 27 s movie listed as 28 s), and players show the sum.
std::string extinfDuration(double seconds) {
    char text[32];
    // Taking off 1e-6 keeps floating-point noise from adding a millisecond: a product a hair above
    // 9040 still gives 9.040, while 3.0101 s becomes 3010.1 and rounds up to 3.011. Negative
    // lengths become 0.000.
    std::snprintf(text, sizeof text, "%.3f", std::ceil(std::max(0.0, seconds) * 1000 - 1e-6) / 1000);
    return text;
}

}  // namespace

std::shared_ptr<KZHLSPlaylistDataResponse> KZHLSPlaylistDataResponse::create(KZHLSSegmenterPtr segmenter,
                                                                             std::weak_ptr<HTTPResponseListener> connection,
                                                                             std::string segmentBaseName) {
    auto response = std::make_shared<KZHLSPlaylistDataResponse>(std::move(segmenter), std::move(connection),
                                                                std::move(segmentBaseName));
    // Started here and not in the constructor, because weak_from_this yields an empty pointer
    // until a shared_ptr owns the object.
    response->start();
    return response;
}

KZHLSPlaylistDataResponse::KZHLSPlaylistDataResponse(KZHLSSegmenterPtr segmenter, std::weak_ptr<HTTPResponseListener> connection,
                                                     std::string segmentBaseName)
    : segmenter_(std::move(segmenter)), connection_(std::move(connection)), segmentBaseName_(std::move(segmentBaseName)) {}

std::string KZHLSPlaylistDataResponse::playlistText(KZHLSSegmenter& segmenter, const std::string& segmentBaseName) {
    const std::uint32_t count = segmenter.numberOfSegments();
    // The width comes from the count, not the last index: ten segments are numbered 00 to 09. As i
    // stays below count, the padding length below never goes negative.
    const std::size_t digits = std::to_string(count).size();
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-ALLOW-CACHE:NO\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    // Rounded up to whole seconds, so 10.5 is written as 11.
    text += "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(std::ceil(segmenter.targetDuration()))) + "\n";
    text += "#EXT-X-MEDIA-SEQUENCE:0\n\n";
    for (std::uint32_t i = 0; i < count; ++i) {
        text += "#EXTINF:" + extinfDuration(segmenter.durationForSegment(i)) + ",\n";
        std::string number = std::to_string(i);
        number.insert(0, digits - number.size(), '0');
        // The name is a relative URL: what would end or escape its path ("#", "?", "%") is escaped,
        // and the server unescapes the path it is asked for.
        text += percentEncode(segmentBaseName, "") + "_" + number + ".ts\n";
    }
    text += "#EXT-X-ENDLIST\n";
    return text;
}

void KZHLSPlaylistDataResponse::start() {
    KZHLSSegmenterState state = segmenter_->state();
    if (state == KZHLSSegmenterStateNone) {
        NSErrorPtr error;
        if (!segmenter_->retrieveMediaInfo(&error)) return finish(false);
        // Read again, since retrieving the media info may have moved the segmenter on.
        state = segmenter_->state();
    }
    // A segmentation asked for while another runs completes once that one has segmented the file.
    if (state == KZHLSSegmenterStateSegmented)
        finish(true);
    else
        segment();
}

void KZHLSPlaylistDataResponse::segment() {
    // A weak reference, so a pending segmentation does not keep an abandoned response alive; its
    // result is then dropped.
    std::weak_ptr<KZHLSPlaylistDataResponse> weakSelf = weak_from_this();
    segmenter_->segmentWithCompletion([weakSelf](const NSErrorPtr& error) {
        if (const auto self = weakSelf.lock()) self->finish(!error);
    });
}

void KZHLSPlaylistDataResponse::finish(bool succeeded) {
    std::string text;
    if (succeeded) {
        try {
            text = playlistText(*segmenter_, segmentBaseName_);
        } catch (const std::exception&) {
            // A segmenter refusing one of its own indexes: the playlist cannot be written.
            succeeded = false;
        }
    }
    bool notify = false;
    {
        std::lock_guard lock(lock_);
        if (succeeded)
            playlistData_.assign(text.begin(), text.end());
        else
            statusCode_ = 500;
        holdsHeadersBack_ = false;
        // Releasing the headers and checking for an earlier question happen under one lock. Either
        // the server has already asked and is notified, or its first question finds the headers
        // free, so no wake-up is lost.
        notify = headersAsked_;
    }
    if (!notify) return;
    // Called after the lock is released, so a listener may call straight back into the methods
    // that take it.
    if (const auto connection = connection_.lock()) connection->notifyDataAvailable(this);
}

std::uint64_t KZHLSPlaylistDataResponse::responseLength() {
    std::lock_guard lock(lock_);
    return playlistData_.size();
}

std::uint64_t KZHLSPlaylistDataResponse::readOffset() {
    std::lock_guard lock(lock_);
    return readOffset_;
}

void KZHLSPlaylistDataResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(lock_);
    // Offsets beyond 32 bits are clamped, because wrapping would send a huge offset back near the
    // start of the body.
    readOffset_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
}

NSData KZHLSPlaylistDataResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(lock_);
    // Also protects the subtraction below, as the offset may lie past the end.
    if (readOffset_ >= playlistData_.size()) return {};
    const std::size_t count = std::min<std::size_t>(length, playlistData_.size() - readOffset_);
    NSData piece(playlistData_.begin() + readOffset_, playlistData_.begin() + readOffset_ + static_cast<std::ptrdiff_t>(count));
    readOffset_ += static_cast<std::uint32_t>(count);
    return piece;
}

bool KZHLSPlaylistDataResponse::isFinishedReading() {
    std::lock_guard lock(lock_);
    return readOffset_ >= playlistData_.size();
}

bool KZHLSPlaylistDataResponse::holdsHeadersBack() {
    std::lock_guard lock(lock_);
    // Remembered so that finish knows someone is waiting for the notification.
    headersAsked_ = true;
    return holdsHeadersBack_;
}

int KZHLSPlaylistDataResponse::statusCode() {
    std::lock_guard lock(lock_);
    return statusCode_;
}

std::map<std::string, std::string> KZHLSPlaylistDataResponse::extraHeaders() {
    return {{"Content-Type", "application/x-mpegURL"}};
}
