#include "app/HubServer/KZImageDataHubResponse.h"

#include <algorithm>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/UIImage+KZ.h"
#include "app/HubServer/KZHubArtworkCache.h"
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

void KZAsyncDataResponse::start() {
    auto self = shared_from_this();
    preparationQueue_->async([self] { self->prepareResponseData(); });
}

std::uint64_t KZAsyncDataResponse::responseLength() {
    std::lock_guard lock(stateMutex_);
    return responseData_.size();
}
std::uint64_t KZAsyncDataResponse::readOffset() {
    std::lock_guard lock(stateMutex_);
    return readOffset_;
}
void KZAsyncDataResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(stateMutex_);
    readOffset_ = offset;
}
NSData KZAsyncDataResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(stateMutex_);
    if (readOffset_ >= responseData_.size()) return {};
    const std::size_t count = std::min<std::uint64_t>(length, responseData_.size() - readOffset_);
    const auto begin = responseData_.begin() + static_cast<std::ptrdiff_t>(readOffset_);
    readOffset_ += count;
    return NSData(begin, begin + static_cast<std::ptrdiff_t>(count));
}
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
        std::lock_guard lock(stateMutex_);
        responseStatus_ = status;
    }
    responseReady();
}

void KZAsyncDataResponse::respondWithPreparedData(NSData data, std::map<std::string, std::string> headers) {
    {
        std::lock_guard lock(stateMutex_);
        responseData_ = std::move(data);
        responseHeaders_ = std::move(headers);
    }
    responseReady();
}

void KZAsyncDataResponse::responseReady() {
    {
        std::lock_guard lock(stateMutex_);
        holdsHeadersBack_ = false;
    }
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
    if (size.width > 0 && size.height > 0) poster = imageScaledToSize(*poster, size);
    return poster ? UIImageJPEGRepresentation(poster, 0.9) : std::nullopt;
}

}  // namespace

void KZImageDataHubResponse::prepareResponseData() {
    std::string method;
    ValueDictionary parameters;
    KZMediaAPIHubResponse::mediaAPIMethod(method, parameters, requestURLPath());
    auto dimension = [&](const char* name) {
        const auto found = parameters.find(name);
        return found == parameters.end() ? 0.0 : static_cast<double>(std::max<std::int64_t>(0, found->second.integerValue()));
    };
    const double width = dimension("width"), height = dimension("height");
    const CGSize size = width == 0 || height == 0 ? CGSize{0, 0} : CGSize{width, height};
    const auto id = parameters.find("id");
    if (id == parameters.end()) return respondWithStatus(404);
    auto self = std::static_pointer_cast<KZImageDataHubResponse>(shared_from_this());
    DispatchQueue::main()->async([self, size, id = id->second.stringValue()] {
        KZMediaAPIHubResponse::fetchMediaItemWithPersistentID(id, [self, size](std::shared_ptr<KZMediaItem> item, NSErrorPtr) {
            // The item belongs to the main queue's context: read it here.
            const bool local = item && (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() & 27);
            const NSURL artwork = local ? item->artworkURL() : NSURL();
            const NSURL asset = local ? item->assetURL() : NSURL();
            self->preparationQueue()->async([self, artwork, asset, size] {
                if (artwork.absoluteString().empty()) return self->respondWithStatus(404);
                const bool fromFile = artwork.isFileURL() || lowercased(artwork.scheme()) == "sbx";
                const auto key = fromFile ? KZHubArtworkCache::keyForArtwork(artwork.absoluteString(), size.width, size.height,
                                                                             artwork.path())
                                          : std::nullopt;
                KZHubArtworkCache& cache = self->server_->artworkCache();
                if (key)
                    if (auto answer = cache.answerForKey(*key))
                        return self->respondWithPreparedData(std::move(*answer), {{"Content-Type", "image/jpeg"}});
                auto data = KZArtworkManager::sharedManager()->encodedImageWithSize(size, artwork, "jpeg", false);
                if ((!data || data->empty()) && lowercased(artwork.scheme()) == "sbx") data = posterOfVideoFile(asset, size);
                if (!data || data->empty()) return self->respondWithStatus(404);
                if (key) cache.storeAnswer(*key, *data);
                self->respondWithPreparedData(*data, {{"Content-Type", "image/jpeg"}});
            });
        });
    });
}
