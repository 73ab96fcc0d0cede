#include "app/HubServer/KZMediaFileHubResponse.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/ApplicationSupport/KZMobileCoreServicesHelper.h"
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/HubServer/KZHubItemURLCache.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "platform/device/al_assets_library.h"

KZAsyncFileResponse::KZAsyncFileResponse(std::string uri, HTTPResponseListener* connection,
                                         std::shared_ptr<KZHubServer> server, DispatchQueuePtr preparationQueue)
    : server_(std::move(server)),
      connection_(connection),
      preparationQueue_(std::move(preparationQueue)),
      requestURLPath_(std::move(uri)) {}

std::uint64_t KZAsyncFileResponse::responseLength() {
    std::lock_guard lock(stateMutex_);
    return file_ ? file_->responseLength() : 0;
}
std::uint64_t KZAsyncFileResponse::readOffset() {
    std::lock_guard lock(stateMutex_);
    return file_ ? file_->readOffset() : 0;
}
void KZAsyncFileResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(stateMutex_);
    if (file_) file_->setReadOffset(offset);
}
NSData KZAsyncFileResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(stateMutex_);
    return file_ ? file_->readBytesOfLength(length) : NSData();
}
bool KZAsyncFileResponse::isFinishedReading() {
    std::lock_guard lock(stateMutex_);
    return !file_ || file_->isFinishedReading();
}
int KZAsyncFileResponse::sendableFileDescriptor() {
    std::lock_guard lock(stateMutex_);
    return file_ ? file_->sendableFileDescriptor() : -1;
}
bool KZAsyncFileResponse::holdsHeadersBack() {
    std::lock_guard lock(stateMutex_);
    return holdsHeadersBack_;
}
int KZAsyncFileResponse::statusCode() {
    std::lock_guard lock(stateMutex_);
    return responseStatus_;
}
std::map<std::string, std::string> KZAsyncFileResponse::extraHeaders() {
    std::lock_guard lock(stateMutex_);
    return responseHeaders_;
}
bool KZAsyncFileResponse::supportsByteRanges() {
    std::lock_guard lock(stateMutex_);
    return file_ != nullptr;
}
void KZAsyncFileResponse::connectionClosed() {
    std::lock_guard lock(connectionLock_);
    connection_ = nullptr;
}
bool KZAsyncFileResponse::isDisconnected() {
    std::lock_guard lock(connectionLock_);
    return connection_ == nullptr;
}

void KZAsyncFileResponse::respondWithStatus(int status) {
    {
        std::lock_guard lock(stateMutex_);
        responseStatus_ = status;
        holdsHeadersBack_ = false;
    }
    std::lock_guard lock(connectionLock_);
    if (connection_) connection_->notifyDataAvailable(this);
}

void KZAsyncFileResponse::respondWithPreparedFileURL(const NSURL& url, std::map<std::string, std::string> headers) {
    auto file = std::make_unique<HTTPFileResponse>(url.path());
    if (!file->isValid()) return respondWithStatus(500);
    {
        std::lock_guard lock(stateMutex_);
        responseHeaders_ = std::move(headers);
        file_ = std::move(file);
    }
    respondWithStatus(200);
}

bool KZMediaFileHubResponse::isServableFilePath(const std::string& path) {
    return KZPathLiesInFolder(path, sandboxDocumentsDirectoryURL().path()) ||
           KZPathLiesInFolder(path, sandboxTemporaryHubServerDirectoryURL().path()) ||
           KZPathLiesInFolder(path, ALAssetsLibrary::defaultFolderPath());
}

void KZMediaFileHubResponse::start() {
    auto self = std::static_pointer_cast<KZMediaFileHubResponse>(shared_from_this());
    preparationQueue()->async([self] { self->prepareMediaFile(); });
}

void KZMediaFileHubResponse::prepareMediaFile() {
    std::string method;
    ValueDictionary parameters;
    KZMediaAPIHubResponse::mediaAPIMethod(method, parameters, requestURLPath());
    if (const auto profile = parameters.find("profile"); profile != parameters.end() && profile->second.stringValue() != "src")
        return respondWithStatus(400);
    sourceQuality_ = parameters.count("profile") != 0;
    NSErrorPtr error;
    maximumBitrate_ = KZHubServer::extractMaximumBitrateFromURLParameters(parameters, &error);
    if (error) return respondWithStatus(400);
    if (const auto session = parameters.find("cc_sid"); session != parameters.end())
        chromecastPlaybackSessionID_ = session->second.stringValue();
    const auto id = parameters.find("id");
    if (id == parameters.end()) return respondWithStatus(404);
    const auto library = KZMediaAPIHubResponse::mediaLibrary();
    const double modified = KZHubItemURLCache::modifiedSecondsOfLibrary(library);
    if (auto cached = KZHubItemURLCache::shared().urlForKey(library, modified, KZHubItemURLCache::assetKey(id->second.stringValue())))
        return prepareMediaFileForAssetURL(*cached);
    auto self = std::static_pointer_cast<KZMediaFileHubResponse>(shared_from_this());
    DispatchQueue::main()->async([self, id = id->second.stringValue(), library, modified] {
        KZMediaAPIHubResponse::fetchMediaItemWithPersistentID(id, [self, id, library, modified](std::shared_ptr<KZMediaItem> item, NSErrorPtr) {
            // The item belongs to the main queue's context: read it here.
            const NSURL assetURL = item ? item->assetURL() : NSURL();
            if (!assetURL.absoluteString().empty())
                KZHubItemURLCache::shared().rememberURL(library, modified, KZHubItemURLCache::assetKey(id), assetURL);
            self->preparationQueue()->async([self, assetURL] {
                if (assetURL.absoluteString().empty()) return self->respondWithStatus(404);
                self->prepareMediaFileForAssetURL(assetURL);
            });
        });
    });
}

void KZMediaFileHubResponse::prepareMediaFileForAssetURL(const NSURL& assetURL) {
    std::string scheme = assetURL.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "file") return finishPreparationWithMediaFileURL(assetURL);
    if (scheme == "sbs") return finishPreparationWithMediaFileURL(sbsLocalURL(assetURL));
    if (scheme == "assets-library") return prepareMediaFileForAssetLibraryURL(assetURL);
    respondWithStatus(404);
}

void KZMediaFileHubResponse::finishPreparationWithMediaFileURL(const NSURL& url) {
    if (!isServableFilePath(url.path())) return respondWithStatus(404);
    std::map<std::string, std::string> headers;
    const std::string path = url.path();
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
        std::string extension = path.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string mime = KZMobileCoreServicesHelper::mimeTypeForPathExtension(extension);
        if (!mime.empty()) headers["Content-Type"] = mime;
    }
    respondWithPreparedFileURL(url, std::move(headers));
}
