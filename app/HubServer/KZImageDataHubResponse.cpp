/*
 * Answers "/image" requests with a JPEG, on top of a base response that prepares its data
 * asynchronously. start queues prepareResponseData, which finds the artwork's URL in a cache or
 * through the library on the main queue, and answerWithArtwork then encodes the picture on the
 * preparation queue. The connection is held back until responseReady, which every outcome reaches
 * through respondWithStatus or respondWithPreparedData. stateMutex_ guards the answer and the read
 * position, connectionLock_ the pointer to the connection.
 */
#include "app/HubServer/KZImageDataHubResponse.h"

#include <algorithm>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/UIImage+KZ.h"
#include "app/HubServer/KZHubArtworkCache.h"
#include "app/HubServer/KZHubItemURLCache.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZHubVideoFileFacts.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "platform/avfoundation/lowercased.h"
#include "platform/uikit/ui_image.h"

KZAsyncDataResponse::KZAsyncDataResponse(std::string uri, HTTPResponseListener* connection,
                                         std::shared_ptr<KZHubServer> server, DispatchQueuePtr preparationQueue)
    : server_(std::move(server)),
      connection_(connection),
      preparationQueue_(std::move(preparationQueue)),
      requestURLPath_(std::move(uri)) {}

// Separate from the constructor because shared_from_this needs an existing shared_ptr owner. The
// block's `self` keeps the response alive even if the connection drops it meanwhile.
void KZAsyncDataResponse::start() {
    auto self = shared_from_this();
    preparationQueue_->async([self] { self->prepareResponseData(); });
}

// Final only once holdsHeadersBack has turned false; before that the data is still empty.
std::uint64_t KZAsyncDataResponse::responseLength() {
    std::lock_guard lock(stateMutex_);
    return responseData_.size();
}
std::uint64_t KZAsyncDataResponse::readOffset() {
    std::lock_guard lock(stateMutex_);
    return readOffset_;
}
// The offset is not limited here: one past the end makes the next read empty and the response
// finished.
void KZAsyncDataResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(stateMutex_);
    readOffset_ = offset;
}
NSData KZAsyncDataResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(stateMutex_);
    // Must precede the subtraction below, which would wrap around for an offset past the end. With
    // 10 bytes, offset 8 and length 4, two bytes are returned and the offset becomes 10.
    if (readOffset_ >= responseData_.size()) return {};
    const std::size_t count = std::min<std::uint64_t>(length, responseData_.size() - readOffset_);
    const auto begin = responseData_.begin() + static_cast<std::ptrdiff_t>(readOffset_);
    readOffset_ += count;
    return NSData(begin, begin + static_cast<std::ptrdiff_t>(count));
}
// Also true for an empty body, as after respondWithStatus.
bool KZAsyncDataResponse::isFinishedReading() {
    std::lock_guard lock(stateMutex_);
    return readOffset_ >= responseData_.size();
}
bool KZAsyncDataResponse::holdsHeadersBack() {
    std::lock_guard lock(stateMutex_);
    return holdsHeadersBack_;
}
int KZAsyncDataResponse::statusCode() {
    std::lock_guard lock(stateMutex_);
    return responseStatus_;
}
std::map<std::string, std::string> KZAsyncDataResponse::extraHeaders() {
    std::lock_guard lock(stateMutex_);
    return responseHeaders_;
}
// The connection is not owned. Once this returns, responseReady no longer calls it.
void KZAsyncDataResponse::connectionClosed() {
    std::lock_guard lock(connectionLock_);
    connection_ = nullptr;
}
bool KZAsyncDataResponse::isDisconnected() {
    std::lock_guard lock(connectionLock_);
    return connection_ == nullptr;
}

void KZAsyncDataResponse::respondWithStatus(int status) {
    {
        // The lock ends with this block, because responseReady takes stateMutex_ itself.
        std::lock_guard lock(stateMutex_);
        responseStatus_ = status;
    }
    responseReady();
}

void KZAsyncDataResponse::respondWithPreparedData(NSData data, std::map<std::string, std::string> headers) {
    {
        // Data and headers change under one lock, so no reader sees one without the other. The
        // status is left as it was.
        std::lock_guard lock(stateMutex_);
        responseData_ = std::move(data);
        responseHeaders_ = std::move(headers);
    }
    responseReady();
}

void KZAsyncDataResponse::responseReady() {
    {
        // Cleared before the notification, so that a connection that asks at once sees the answer
        // as ready. The lock is released first, since the listener may call back into the methods
        // above.
        std::lock_guard lock(stateMutex_);
        holdsHeadersBack_ = false;
    }
    // Held during the call, so connectionClosed on another thread waits and the pointer stays
    // valid until the notification returns.
    std::lock_guard lock(connectionLock_);
    if (connection_) connection_->notifyDataAvailable(this);
}

namespace {

// The artwork of an item made from its own file, for a file that the artwork readers cannot picture
// (its container or codec is not one the platform's player opens): a picture decoded from the file.
std::optional<NSData> posterOfVideoFile(const NSURL& asset, const CGSize& size) {
    if (!asset.isFileURL() || !KZMediaFileHubResponse::isServableFilePath(asset.path())) return std::nullopt;
    UIImagePtr poster = KZHubPosterImageOfVideoFile(asset.path());
    if (!poster) return std::nullopt;
    // A zero size keeps the decoded picture's own dimensions; scaling may itself give no picture,
    // which the next line allows for.
    if (size.width > 0 && size.height > 0) poster = imageScaledToSize(*poster, size);
    return poster ? UIImageJPEGRepresentation(poster, 0.9) : std::nullopt;
}

// What an "/image" request asks for: the item's persistent id and the size (zero: the picture's own).
struct ArtworkRequest {
    std::string id;
    CGSize size;
};

std::optional<ArtworkRequest> artworkRequestOfURI(const std::string& uri) {
    std::string method;
    ValueDictionary parameters;
    KZMediaAPIHubResponse::mediaAPIMethod(method, parameters, uri);
    // A missing or negative dimension becomes 0.
    auto dimension = [&](const char* name) {
        const auto found = parameters.find(name);
        return found == parameters.end() ? 0.0 : static_cast<double>(std::max<std::int64_t>(0, found->second.integerValue()));
    };
    const double width = dimension("width"), height = dimension("height");
    const auto found = parameters.find("id");
    if (found == parameters.end()) return std::nullopt;
    // Both dimensions are needed: width 320 without a height becomes {0, 0}, the picture's own
    // size.
    return ArtworkRequest{found->second.stringValue(), width == 0 || height == 0 ? CGSize{0, 0} : CGSize{width, height}};
}

// The key of the encoded answer of an artwork at a size; none when its answer is not kept.
std::optional<std::string> keptArtworkKey(const NSURL& artwork, const CGSize& size) {
    if (!artwork.isFileURL() && lowercased(artwork.scheme()) != "sbx") return std::nullopt;
    return KZHubArtworkCache::keyForArtwork(artwork.absoluteString(), size.width, size.height, artwork.path());
}

}  // namespace

void KZImageDataHubResponse::prepareResponseData() {
    const auto request = artworkRequestOfURI(requestURLPath());
    if (!request) return respondWithStatus(404);
    const std::string id = request->id;
    const CGSize size = request->size;
    const auto library = KZMediaAPIHubResponse::mediaLibrary();
    // Read before the library is asked and passed along to rememberURL, so a URL is filed under
    // the library's state at the start of the lookup and not under a later one.
    const double modified = KZHubItemURLCache::modifiedSecondsOfLibrary(library);
    KZHubItemURLCache& urls = KZHubItemURLCache::shared();
    // The cached path stays on the preparation queue and never touches the main one. A missing
    // asset URL is no obstacle; it only matters for the poster.
    if (auto artwork = urls.urlForKey(library, modified, KZHubItemURLCache::artworkKey(id)))
        return answerWithArtwork(*artwork, urls.urlForKey(library, modified, KZHubItemURLCache::assetKey(id)).value_or(NSURL()), size);
    auto self = std::static_pointer_cast<KZImageDataHubResponse>(shared_from_this());
    DispatchQueue::main()->async([self, size, id, library, modified] {
        KZMediaAPIHubResponse::fetchMediaItemWithPersistentID(id, [self, size, id, library, modified](std::shared_ptr<KZMediaItem> item,
                                                                                                     NSErrorPtr) {
            // The item belongs to the main queue's context: read it here.
            const bool local = item && (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() & 27);
            const NSURL artwork = local ? item->artworkURL() : NSURL();
            const NSURL asset = local ? item->assetURL() : NSURL();
            if (!artwork.absoluteString().empty()) {
                KZHubItemURLCache& urls = KZHubItemURLCache::shared();
                // The asset goes in before the artwork, because a reader looks for the artwork
                // first and then expects the asset. Items without artwork are not remembered, so
                // the library is asked again next time.
                urls.rememberURL(library, modified, KZHubItemURLCache::assetKey(id), asset);
                urls.rememberURL(library, modified, KZHubItemURLCache::artworkKey(id), artwork);
            }
            // Reading and encoding the picture would block the main queue, so the work moves back.
            self->preparationQueue()->async([self, artwork, asset, size] { self->answerWithArtwork(artwork, asset, size); });
        });
    });
}

void KZImageDataHubResponse::answerWithArtwork(const NSURL& artwork, const NSURL& asset, const CGSize& size) {
    if (artwork.absoluteString().empty()) return respondWithStatus(404);
    const auto key = keptArtworkKey(artwork, size);
    KZHubArtworkCache& cache = server_->artworkCache();
    if (key)
        if (auto answer = cache.answerForKey(*key)) return respondWithPreparedData(std::move(*answer), {{"Content-Type", "image/jpeg"}});
    auto data = KZArtworkManager::sharedManager()->encodedImageWithSize(size, artwork, "jpeg", false);
    // Only "sbx" artwork falls back to a picture decoded from the item's own video file.
    if ((!data || data->empty()) && lowercased(artwork.scheme()) == "sbx") data = posterOfVideoFile(asset, size);
    if (!data || data->empty()) return respondWithStatus(404);
    // A poster is kept like any other answer, which spares decoding the video again. Failures
    // returned above and are not kept, so a later request tries anew.
    if (key) cache.storeAnswer(*key, *data);
    respondWithPreparedData(*data, {{"Content-Type", "image/jpeg"}});
}
