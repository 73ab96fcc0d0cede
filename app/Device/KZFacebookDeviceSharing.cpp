// The Facebook device's links, uploads, downloads and page-URL resolution, and the checks after a share
// that refresh a group once Facebook shows the new object.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZWebURLSafety.h"
#include "app/Device/KZYouTubeUtils.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUpload.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_timer.h"

namespace {

std::shared_ptr<KZFacebookManager> sharingManager() { return KZFacebookManager::sharedManager(); }
DispatchQueuePtr fbWorkerQueue() { return DispatchQueue::global(); }

constexpr int kFBPostShareRetries = 5;
constexpr double kFBPostShareCheckInterval = 30;

std::string fbSetting(const char* key, const char* fallback) { return KZApplicationSettings::sharedInstance()->readStringForKey(key, fallback); }

bool fbEndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string fbLastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fbFacebookVideoID(const NSURL& url) {
    const ValueDictionary query = urlParametersAsDictionaryReplacingEscapes(url, true);
    auto found = query.find("v");
    return found == query.end() ? std::string() : found->second.stringValue();
}

// What a playback resolution of a file URL answers: the URL as an MP4 of H.264 and AAC.
Value fbStreamProperties(const NSURL& url) {
    return Value(ValueDictionary{{KZMediaItemPropertyAssetURL, Value(url)},
                                 {KZMediaItemPropertyContainerFileType, Value(1)},
                                 {KZMediaItemPropertyVideoCodecs, Value(1)},
                                 {KZMediaItemPropertyAudioCodecs, Value(1)}});
}

KZResolvedPlayback fbPlaybackAnswer(Value properties, bool flag, int deliveryType, NSErrorPtr error) {
    KZResolvedPlayback answer;
    answer.properties = std::move(properties);
    answer.flag = flag;
    answer.deliveryType = deliveryType;
    answer.bitRate = -1;
    answer.error = std::move(error);
    return answer;
}

}  // namespace

// ---- What the device takes and offers ----

bool KZFacebookDevice::isFacebookAssetURL(const NSURL& url) const {
    if (!url) return false;
    const std::string host = lowercaseASCIIString(url.host());
    const std::string domain = lowercaseASCIIString(fbSetting(KZFacebookDeviceWebDomainKey, "facebook.com"));
    if (host.empty() || !fbEndsWith(host, domain)) return false;
    const std::string page = lowercaseASCIIString(fbLastPathComponent(url.path()));
    if (page != "video.php" && page != "photo.php") return false;
    return !fbFacebookVideoID(url).empty();
}

bool KZFacebookDevice::isFacebookMediaItemDownloadable(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    if (originForMediaItem(*item) == KZMediaLocalFileOriginFacebook) return true;
    auto resolving = item->resolvingDevice();
    return resolving && resolving->type() == KZDeviceType_Cloud;
}

std::string KZFacebookDevice::contentTypeForContainerType(std::int64_t containerType) {
    switch (containerType) {
    case 1: return "video/mp4";
    case 2: return "video/quicktime";
    case 3: return "video/divx";
    case 4: return "video/avi";
    case 5: return "video/x-matroska";
    case 6: return "video/x-flv";
    case 8: return "video/mp2t";
    case 9: return "application/vnd.tq-kaldor";
    case 10: return "video/x-ms-wmv";
    default: return "application/octet-stream";
    }
}

bool KZFacebookDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item || item->valueForProperty(KZMediaItemPropertyDeviceID).stringValue() == identifier()) return false;
    if ((item->mediaType() & 0xff00) == 0) return false;
    const unsigned types = item->deviceTypeMask();
    if (types & (KZDeviceType_PC | KZDeviceType_Cloud | KZDeviceType_Mobile)) return true;
    const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    return (types & KZDeviceType_Local) && (location & KZMediaLocalFileLocationITunes) == 0;
}

bool KZFacebookDevice::canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    if (canTransferMediaItem(item)) return true;
    if (item->deviceTypeMask() & (KZDeviceType_Facebook | KZDeviceType_Web)) return true;
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    return cloud && cloud->state() == KZDeviceState_Connected && cloud->canShareMediaItem(item);
}

NSURL KZFacebookDevice::resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const {
    return item ? item->artworkURL() : NSURL();
}

// ---- Links ----

void KZFacebookDevice::publishURL(const NSURL& url, const std::string& message, const Value& sharePolicy, ErrorHandler handler) {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<NSObject> weak = weak_from_this();
        DispatchQueue::main()->async([weak, url, message, sharePolicy, handler] {
            if (auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock())) self->publishURL(url, message, sharePolicy, handler);
        });
        return;
    }
    const auto level = KZFacebookManager::facebookPrivacyLevelFromSharePolicy(static_cast<unsigned>(sharePolicy.integerValue()));
    ValueDictionary attributes;
    if (!message.empty()) attributes[KZFacebookManagerKeyShareLinkMessage] = Value(message);
    std::weak_ptr<NSObject> weak = weak_from_this();
    sharingManager()->publishLink(url, attributes, level, [weak, handler](const std::optional<std::string>& postID, const NSErrorPtr& error) {
        if (error) {
            if (handler) handler(errorWithDomain(error->domain(), error->code(), error->localizedDescription()));
            return;
        }
        auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock());
        if (self && postID && !postID->empty()) self->startCheckingSharedObjectID(*postID, KZFacebookMediaGroupSharedVideos);
        if (handler) handler(nullptr);
    });
}

// ---- Checks after a share ----

void KZFacebookDevice::startCheckingSharedObjectID(const std::string& objectID, const std::string& groupName) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    fbWorkerQueue()->async([weak, objectID, groupName] {
        auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock());
        if (!self) return;
        {
            std::lock_guard lock(self->postShareMutex_);
            self->pendingPostShareRefreshGroups_[objectID] = {{"group", Value(groupName)}, {"retries", Value(kFBPostShareRetries)}};
            if (self->postShareRefreshTimerActive_) return;
            self->postShareRefreshTimerActive_ = true;
        }
        self->checkAllPendingSharedObjectIDsForRefresh();
    });
}

std::size_t KZFacebookDevice::pendingPostShareCheckCount() const {
    std::lock_guard lock(postShareMutex_);
    return pendingPostShareRefreshGroups_.size();
}

void KZFacebookDevice::checkAllPendingSharedObjectIDsForRefresh() {
    std::vector<std::string> ids;
    {
        std::lock_guard lock(postShareMutex_);
        for (const auto& [id, record] : pendingPostShareRefreshGroups_) ids.push_back(id);
    }
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak, ids] {
        sharingManager()->requestDetailsForObjectIDs(ids, [weak](const ValueDictionary& details) {
            fbWorkerQueue()->async([weak, details] {
                if (auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock())) self->handlePostShareDetails(details);
            });
        });
    });
}

void KZFacebookDevice::handlePostShareDetails(const ValueDictionary& details) {
    std::set<std::string> groupsToRefresh;
    bool checkAgain = false;
    {
        std::lock_guard lock(postShareMutex_);
        for (const auto& [id, answer] : details) {
            auto record = pendingPostShareRefreshGroups_.find(id);
            if (record == pendingPostShareRefreshGroups_.end()) continue;
            const bool visible = answer.isDictionary() && !answer.asObjectOf<NSError>();
            if (visible) {
                groupsToRefresh.insert(record->second["group"].stringValue());
                pendingPostShareRefreshGroups_.erase(record);
                continue;
            }
            const auto retries = record->second["retries"].integerValue();
            if (retries > 0) record->second["retries"] = Value(retries - 1);
            else pendingPostShareRefreshGroups_.erase(record);
        }
        checkAgain = !pendingPostShareRefreshGroups_.empty();
        if (!checkAgain) postShareRefreshTimerActive_ = false;
    }
    std::weak_ptr<NSObject> weak = weak_from_this();
    if (checkAgain) {
        // The timer runs on the main run loop; the check itself goes to the worker queue.
        DispatchQueue::main()->async([weak] {
            NSTimer::scheduledTimerWithTimeInterval(kFBPostShareCheckInterval, false, [weak](NSTimer&) {
                fbWorkerQueue()->async([weak] {
                    if (auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock())) self->checkAllPendingSharedObjectIDsForRefresh();
                });
            });
        });
    }
    for (const auto& group : groupsToRefresh) {
        DispatchQueue::main()->async([weak, group] {
            if (auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock())) self->forcedRefreshGroup(group);
        });
    }
}

// ---- Uploads ----

void KZFacebookDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                          const ValueDictionary& additionalProperties, UploadHandler handler) {
    if (!handler) return;
    if (!item) return handler(nullptr, errorWithDomain(KZFacebookDeviceErrorDomain, -1, "No item to upload"));
    auto token = sharingManager()->accessToken();
    // Without a session there is nothing to upload with: an error, so the transfer fails with a reason.
    if (!token || token->empty()) return handler(nullptr, errorWithDomain(KZFacebookDeviceErrorDomain, -1, "Not logged in to Facebook"));
    auto property = [&additionalProperties](const char* key) {
        auto found = additionalProperties.find(key);
        return found == additionalProperties.end() ? Value() : found->second;
    };
    const std::optional<std::string> title = item->title();
    const std::string name = fbLastPathComponent(title.value_or(""));
    const Value comment = property(KZDeviceUploadPropertyUserComment);
    const auto level = static_cast<KZFacebookPrivacyLevel>(property(KZDeviceUploadPropertySharePolicy).integerValue());
    const NSURL endpoint =
        NSURL::URLWithString(fbSetting(KZFacebookDeviceVideoUploadBaseURLKey, "https://graph-video.facebook.com") + "/me/videos");
    auto request = KZPOSTRequest::initWithRemoteURL(endpoint);
    const ValueDictionary fields = sharingManager()->videoUploadPOSTParamsWithTitle(
        title, comment.isString() ? std::optional<std::string>(*comment.asString()) : std::nullopt, level);
    for (const auto& [key, value] : fields) request->addPostValue(value.stringValue(), key);
    const Value givenType = property(KZDeviceUploadPropertyContentType);
    if (stream) {
        const std::string type = givenType.isString() ? *givenType.asString() : contentTypeForContainerType(item->containerFileType());
        request->addInputStream(stream, std::nullopt, type, "file", KZInputStreamUnknownLength);
    } else {
        const Value pathOverride = property(KZDeviceUploadPropertyFilePathOverride);
        const std::string path = pathOverride.isString() ? *pathOverride.asString() : item->assetURL().path();
        const std::string type =
            givenType.isString() ? *givenType.asString() : KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(2).value_or("video/quicktime");
        request->addFile(path, std::nullopt, type, "file");
    }
    handler(KZUpload::initWithName(name, request), nullptr);
}

void KZFacebookDevice::mediaTransferStateDidChange(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    if (!transfer || (transfer->destinationDeviceType() & KZDeviceType_Facebook) == 0) return;
    const int state = transfer->state();
    if (state != KZDeviceMediaTransferStateDone && state != KZDeviceMediaTransferStateFailed) return;
    if (state == KZDeviceMediaTransferStateDone) {
        const Value body = NSJSONSerialization::JSONObjectWithData(transfer->responseData());
        const Value id = body.isDictionary() ? body["id"] : Value();
        const std::string objectID = id.isString() ? *id.asString() : id.isNumber() ? id.stringValue() : std::string();
        if (!objectID.empty()) startCheckingSharedObjectID(objectID, KZFacebookMediaGroupUploadedVideos);
    }
    const NSErrorPtr error = transfer->error();
    ValueDictionary userInfo{{KZFacebookUploadItemKey, Value(std::static_pointer_cast<NSObject>(transfer->sourceMediaItem()))}};
    if (error) userInfo[KZFacebookUploadErrorKey] = Value(std::static_pointer_cast<NSObject>(error));
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak, error, userInfo] {
        auto self = weak.lock();
        if (!self) return;
        NSNotificationCenter::defaultCenter().postNotification(
            {error ? KZFacebookUploadFailedNotification : KZFacebookUploadFinishedNotification, Value(self), userInfo});
    });
}

// ---- Resolution and downloads ----

void KZFacebookDevice::tryResolvingFacebookWebURL(const NSURL& url, URLHandler handler) {
    if (!handler) return;
    auto caller = DispatchQueue::currentOrMain();
    if (!isFacebookAssetURL(url)) {
        caller->async([handler, url] { handler(url, nullptr); });
        return;
    }
    const std::string videoID = fbFacebookVideoID(url);
    auto fb = sharingManager();
    auto sourceOf = [](const Value& video) {
        const Value& source = video[KZFacebookManagerKeyUploadedVideoSourceHQURL];
        NSURL found = source.asURL() ? *source.asURL() : source.isString() ? NSURL::URLWithString(*source.asString()) : NSURL();
        // Only web URLs from Facebook's answers steer playback.
        return isWebURL(found) ? found : NSURL();
    };
    if (NSURL cached = sourceOf(fb->detailsForUploadedVideoID(videoID))) {
        caller->async([handler, cached] { handler(cached, nullptr); });
        return;
    }
    fb->fetchBasicDetailsForUploadedVideoID(videoID, [caller, handler, sourceOf](const Value& video, const NSErrorPtr& error) {
        const NSURL found = sourceOf(video);
        caller->async([handler, found, error] { handler(found, error); });
    });
}

void KZFacebookDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int, const NSObjectPtr& chromeCastDevice, unsigned,
                                          ResolvePlaybackHandler handler) {
    if (!handler) return;
    tryResolvingFacebookWebURL(item ? item->assetURL() : NSURL(), [handler, chromeCastDevice](const NSURL& url, const NSErrorPtr& error) {
        if (!url) return handler(fbPlaybackAnswer(Value(), false, 3, error));
        if (!chromeCastDevice || !isYoutubeURL(url)) return handler(fbPlaybackAnswer(fbStreamProperties(url), true, 3, nullptr));
        auto caller = DispatchQueue::currentOrMain();
        auto castError = [] { return errorWithDomain(KZFacebookDeviceErrorDomain, -1, "Error resolving chromecast URL"); };
        auto videoID = YouTubeVideoID(url);
        if (!videoID) return handler(fbPlaybackAnswer(Value(), false, 0, castError()));
        KZYouTubeUtils::fetchMediaURLForVideoId(*videoID, 37, 18, [caller, handler, castError](const NSURL& stream, const NSErrorPtr& lookupError) {
            const bool found = !lookupError && isWebURL(stream);
            caller->async([handler, castError, found, stream] {
                handler(found ? fbPlaybackAnswer(fbStreamProperties(stream), false, 0, nullptr) : fbPlaybackAnswer(Value(), false, 0, castError()));
            });
        });
    });
}

void KZFacebookDevice::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                          ResolveDownloadHandler handler) {
    if (!handler) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    tryResolvingFacebookWebURL(item ? item->assetURL() : NSURL(),
                               [weak, item, destinationDeviceType, handler](const NSURL& url, const NSErrorPtr& error) {
                                   if (url) return handler(KZResolvedDownloadURLInfo::infoWithResolvedURL(url, false, 1, 1, 1, 0), nullptr);
                                   if (error) return handler(nullptr, error);
                                   if (auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock()))
                                       self->KZDevice::resolveDownloadURL(item, destinationDeviceType, handler);
                               });
}

NSURL KZFacebookDevice::facebookDownloadsDirectory() {
    std::lock_guard lock(downloadsMutex_);
    if (!facebookDownloadsDirectory_) facebookDownloadsDirectory_ = sandboxDocumentsDownloadsDirectoryURL();
    return facebookDownloadsDirectory_;
}

void KZFacebookDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                            const ValueDictionary& additionalProperties, DownloadHandler handler) {
    if (!handler) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    // The base resolution: the item's asset URL as it is, not a page URL turned into a file URL.
    KZDevice::resolveDownloadURL(item, 0, [weak, item, stream, additionalProperties, handler](
                                              const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
        auto self = std::static_pointer_cast<KZFacebookDevice>(weak.lock());
        if (error || !info || !self) return handler(nullptr, info, error);
        const NSURL remote = info->resolvedURL();
        // The name comes from the remote URL: only a plain file name, kept inside Downloads.
        auto name = plainDownloadFileName(item ? item->assetURL() : NSURL());
        if (!name) return handler(nullptr, info, errorWithDomain(KZFacebookDeviceErrorDomain, -1, "The video has no file name to download to"));
        if (stream) {
            auto offset = additionalProperties.find(KZDeviceDownloadPropertyStartOffset);
            const auto start = offset == additionalProperties.end() ? 0 : static_cast<std::uint64_t>(offset->second.integerValue());
            return handler(KZStreamDownload::initWithName(*name, remote, stream, start), info, nullptr);
        }
        handler(KZFileDownload::initWithName(*name, remote, self->facebookDownloadsDirectory().URLByAppendingPathComponent(*name)), info,
                nullptr);
    });
}
