// The cloud device's URLs and transfer hooks: the service's own URLs, share links, playback and
// download resolution, artwork URLs, download and upload objects, which items may be copied to the
// cloud, finished uploads as library items, and the watched state of items shared to the user.

#include <algorithm>

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "platform/dispatch/queue.h"

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127. Letters are lowered one byte at a time, which suits
// host names and plain folder names.
std::string lowerCased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A text shorter than the prefix compares as unequal, so no length check is needed. An empty
// prefix matches every text, and the case of letters counts.
bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The result points into the caller's dictionary instead of holding a copy, so it must not be used
// once that dictionary changes or goes away. A missing key gives nullptr.
const std::string* designatorText(const ValueDictionary& designators, const char* key) {
    auto found = designators.find(key);
    return found == designators.end() ? nullptr : found->second.asString();
}

// Used where a resolution ends with neither a URL nor an error, so that the handlers of
// resolvePlaybackURL and downloadForMediaItem still get a reason.
NSErrorPtr noDownloadURLError() {
    return NSError::errorWithDomain(KZCloudDeviceErrorDomain, 400,
                                    {{NSLocalizedDescriptionKey, "No data or error returned from download URL request."}});
}

}  // namespace

// ---- URL tests ----

bool KZCloudDevice::isCloudAssetURL(const NSURL& url) const {
    // The host is cut down to its last two labels, which must equal an entry of
    // cloudAssetURLDomains_. "deep.down.cdn.Mirovo.TV" becomes "mirovo.tv", while
    // "mirovo.tv.evil.org" becomes "evil.org", so a known domain further left in a host does not
    // count. Lowering comes first because host names ignore case and string comparison does not.
    const std::string host = lowerCased(url.host());
    if (host.empty()) return false;
    std::string domain = host;
    // A host without a dot, such as "localhost", is looked up whole. The test last > 0 keeps last
    // - 1 from wrapping round to the largest index when the only dot is the first character.
    if (auto last = host.rfind('.'); last != std::string::npos && last > 0) {
        if (auto before = host.rfind('.', last - 1); before != std::string::npos) domain = host.substr(before + 1);
    }
    return cloudAssetURLDomains_.count(domain) > 0;
}

// A URL without a path is neither a share nor a video link.
bool KZCloudDevice::isShareAssetURL(const NSURL& url) {
    // The marker may stand anywhere in the path but needs a slash on both sides: "/s/abc" matches,
    // "/s" does not. The host plays no part here; isSharedCloudAssetURL adds that test.
    const std::string path = url.path();
    return path.find("/share/") != std::string::npos || path.find("/s/") != std::string::npos;
}

bool KZCloudDevice::isVideoAssetURL(const NSURL& url) {
    return url.path().find("/v/") != std::string::npos;
}

bool KZCloudDevice::isSharedCloudAssetURL(const NSURL& url) const {
    return isCloudAssetURL(url) && (isShareAssetURL(url) || isVideoAssetURL(url));
}

// ---- Resolution ----

void KZCloudDevice::resolveOverrideDataForAssetURL(const NSURL& url, OverrideDataHandler handler) {
    // Finds what the later client calls need for a share link: the asset's own ID and the access
    // value. For other URLs both stay empty without an error, which tells the callers to go on
    // with the item as it is. A missing client takes the same way out, so the callers fetch the
    // client again and check it themselves.
    auto client = mediaAPIClient();
    if (!isShareAssetURL(url) || !client) {
        // Nothing has to be looked up here, yet the answer still goes through the queue, so
        // callers get it later just as they do for a share link.
        answerOnCallersQueue([handler] {
            if (handler) handler(nullptr, std::nullopt, std::nullopt);
        });
        return;
    }
    const std::string token = url.lastPathComponent();
    const std::string access = "Share " + token;
    client->resolveMediaGUIDForSharedURLWithToken(
        access, [handler, access](const std::optional<std::string>& guid, const NSErrorPtr& error) {
            // The access value is passed on with a failure too, so a handler has to look at the
            // error first.
            if (handler) handler(error, guid, access);
        });
}

void KZCloudDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                       const NSObjectPtr& chromeCastDevice, unsigned, ResolvePlaybackHandler handler) {
    // Two steps run in turn: the share lookup, then the client's own resolution. The device is
    // held weakly so that a pending lookup does not keep it alive, and the client is fetched again
    // once the lookup has answered.
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    resolveOverrideDataForAssetURL(
        item->assetURL(), [weakSelf, item, maxBitrate, chromeCastDevice, handler](
                              const NSErrorPtr& error, const std::optional<std::string>& assetID,
                              const std::optional<std::string>& access) {
            auto device = weakSelf.lock();
            auto client = device ? device->mediaAPIClient() : nullptr;
            if (error || !client) {
                KZResolvedPlayback failure;
                failure.deliveryType = 2;
                // With no error from the lookup, this point is reached because the device or its
                // client is gone, so an error is supplied here.
                failure.error = error ? error : noDownloadURLError();
                if (handler) handler(failure);
                return;
            }
            // For an ordinary asset assetID and access are empty; for a share link they carry the
            // looked-up ID and the "Share ..." value.
            client->resolvePlaybackURL(item, maxBitrate, assetID, access, chromeCastDevice,
                                       [handler](const ValueDictionary& properties, bool transcoded, int deliveryType,
                                                 int bitRate, std::int64_t orientation, int streamState,
                                                 const NSErrorPtr& failure) {
                                           KZResolvedPlayback playback;
                                           // Empty properties leave the field at its default
                                           // instead of storing an empty dictionary.
                                           if (!properties.empty()) playback.properties = Value(properties);
                                           playback.flag = transcoded;
                                           playback.deliveryType = deliveryType;
                                           playback.bitRate = bitRate;
                                           playback.videoOrientation = static_cast<int>(orientation);
                                           playback.cloudStatus = streamState;
                                           playback.error = failure;
                                           if (handler) handler(playback);
                                       });
        });
}

void KZCloudDevice::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                       ResolveDownloadHandler handler) {
    // Runs in the same two steps as resolvePlaybackURL and holds the device weakly for the same
    // reason.
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    resolveOverrideDataForAssetURL(item->assetURL(), [weakSelf, item, destinationDeviceType, handler](
                                                         const NSErrorPtr& error, const std::optional<std::string>& assetID,
                                                         const std::optional<std::string>& access) {
        auto device = weakSelf.lock();
        auto client = device ? device->mediaAPIClient() : nullptr;
        if (error || !client) {
            // Unlike playback, no error is filled in when just the device or client is gone: the
            // handler then gets neither info nor error. downloadForMediaItem turns that into
            // noDownloadURLError.
            if (handler) handler(nullptr, error);
            return;
        }
        client->resolveDownloadURL(item, assetID, access, destinationDeviceType, handler);
    });
}

// ---- Artwork ----

std::optional<std::string> KZCloudDevice::resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators) {
    // Builds the relative URL that downloadURLForArtworkURL later reads back. It has two forms:
    // the base with every version file, or the default URL alone. A default that does not begin
    // with "http" means no path at all, even when base and versions would be enough.
    const std::string* defaultURL = designatorText(designators, KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath);
    if (!defaultURL || !beginsWith(*defaultURL, "http")) return std::nullopt;
    const std::string* baseURL = designatorText(designators, KZDeviceResolvableArtworkURLDesignatorKey_BasePath);
    // A base that is no http address counts as missing, which leads to the default form below.
    if (baseURL && !beginsWith(*baseURL, "http")) baseURL = nullptr;
    std::vector<std::pair<std::string, std::string>> versions;
    bool complete = true;
    bool hasSource = false;
    auto files = designators.find(KZDeviceResolvableArtworkURLDesignatorKey_VersionFiles);
    const ValueArray* list = files == designators.end() ? nullptr : files->second.asArray();
    if (list) {
        for (const auto& entry : *list) {
            const std::string path = entry.stringValue();
            // The folder is the last component before the file name.
            std::string folder;
            // For "x/600/a.jpg" the parent is "x/600" and the folder "600". For "600/a.jpg" the
            // parent has no slash, so the folder starts at 0. Both "a.jpg" and "/a.jpg" leave the
            // folder empty.
            if (auto slash = path.rfind('/'); slash != std::string::npos) {
                const std::string parent = path.substr(0, slash);
                folder = parent.substr(parent.rfind('/') == std::string::npos ? 0 : parent.rfind('/') + 1);
            }
            if (folder.empty()) {
                // A file without a folder has no name for its key, so a single one rules out the
                // version form for the whole list.
                complete = false;
                continue;
            }
            versions.emplace_back(KZDeviceResolvableArtworkURLDesignatorKey_VersionFilePrefix + folder, path);
            if (lowerCased(folder) == KZDeviceResolvableArtworkURLDesignatorKey_VersionFileSource) hasSource = true;
        }
    }
    std::string path = std::string(KZDeviceResolvableArtworkURLPathPrefix) + "?";
    // The version form drops the default URL, so it must be able to answer every request by
    // itself: each file needs a key, and the source has to be there for requests without a size.
    // An empty list fails through hasSource.
    if (list && complete && hasSource && baseURL) {
        path += std::string(KZDeviceResolvableArtworkURLDesignatorKey_BasePath) + "=" + URLEncodedString(*baseURL);
        // Keys and files are escaped so that an "&" or "=" inside a path cannot split the query.
        for (const auto& [key, file] : versions) path += "&" + URLEncodedString(key) + "=" + URLEncodedString(file);
        return path;
    }
    return path + KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath + "=" + URLEncodedString(*defaultURL);
}

NSURL KZCloudDevice::downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString,
                                              const CGSize& size) {
    // The relative string decides whether this is an artwork URL at all, but the parameters are
    // read from artworkURL, so both must describe the same request. An empty NSURL means there is
    // nothing to download.
    if (!beginsWith(urlRelativeString, KZDeviceResolvableArtworkURLPathPrefix) || !artworkURL.query()) return NSURL();
    std::optional<std::string> defaultURL, baseURL, sourcePath;
    std::vector<std::pair<double, std::string>> renditions;
    for (const auto& [key, value] : urlParametersAsDictionaryReplacingEscapes(artworkURL, true)) {
        const std::string text = value.stringValue();
        if (text.empty()) continue;
        if (key == KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath) {
            defaultURL = text;
        } else if (key == KZDeviceResolvableArtworkURLDesignatorKey_BasePath) {
            baseURL = text;
        } else if (beginsWith(key, KZDeviceResolvableArtworkURLDesignatorKey_VersionFilePrefix)) {
            // Takes off the one-character prefix, so "v600" leaves "600" and "vsrc" leaves "src".
            // A longer prefix constant would need a matching change here.
            const std::string rest = key.substr(1);
            if (rest == KZDeviceResolvableArtworkURLDesignatorKey_VersionFileSource) {
                sourcePath = text;
            } else if (const long pixels = std::strtol(rest.c_str(), nullptr, 10); pixels > 0) {
                renditions.emplace_back(static_cast<double>(pixels), text);
            }
        }
    }
    // A default URL wins whatever size is asked for.
    if (defaultURL) return encodedURLWithString(*defaultURL);
    if (baseURL && !baseURL->empty() && baseURL->back() == '/') baseURL->pop_back();
    // The source is the starting choice. It stays when no size is given, when there are no
    // renditions or when none of them matches.
    std::optional<std::string> chosen = sourcePath;
    if (size.width > 0 && size.height > 0 && !renditions.empty()) {
        std::vector<std::optional<CGSize>> sizes;
        // Each rendition counts as a square of its pixel number. The sizes keep the order of
        // renditions, so the index found below fits both lists.
        for (const auto& [pixels, file] : renditions) sizes.push_back(CGSize{pixels, pixels});
        const int best = KZArtworkManager::indexOfBestMatchInAvailableArtworkSizes(sizes, size);
        if (best >= 0) chosen = renditions[static_cast<std::size_t>(best)].second;
    }
    if (!chosen || !baseURL) return NSURL();
    std::string path = *chosen;
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return encodedURLWithString(*baseURL + "/" + path);
}

// ---- Downloads and uploads ----

NSURL KZCloudDevice::downloadsDirectory() {
    return sandboxDocumentsDownloadsHubDirectoryURL();
}

std::string KZCloudDevice::safeDownloadFileName(const NSURL& url) {
    const std::string name = url.lastPathComponent();
    // The name is appended to the downloads folder, so a last component that is empty, "." or
    // "..", or that holds a separator or a null character, is not used.
    const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                       name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
    if (plain) return name;
    const std::string extension = url.pathExtension();
    // The fallback keeps the extension when it is 1 to 10 letters or digits, so "mp4" gives
    // "download.mp4". Otherwise the name is just "download".
    const bool usable = !extension.empty() && extension.size() <= 10 &&
                        std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); });
    return usable ? "download." + extension : "download";
}

void KZCloudDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                         const ValueDictionary& additionalProperties, DownloadHandler handler) {
    // Captures additionalProperties by reference, so it may be used only during this call. That is
    // why both values are read out before the resolution starts, whose answer comes later.
    auto property = [&additionalProperties](const char* key) {
        auto found = additionalProperties.find(key);
        return found == additionalProperties.end() ? Value() : found->second;
    };
    const unsigned destination = static_cast<unsigned>(property(KZDeviceDownloadURLResolveOptionDestinationDeviceType).integerValue());
    const auto startOffset = static_cast<std::uint64_t>(property(KZDeviceDownloadPropertyStartOffset).integerValue());
    resolveDownloadURL(item, destination, [stream, startOffset, handler](
                                              const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
        NSObjectPtr download;
        NSErrorPtr failure = error;
        // Info whose URL is empty counts as no URL. An error from the resolution is kept; the
        // general one is used only when there is none.
        if (info && !info->resolvedURL().absoluteString().empty()) {
            const NSURL& remote = info->resolvedURL();
            const std::string name = safeDownloadFileName(remote);
            // With a stream the data goes to the caller from startOffset on. Without one it goes
            // to a file in the downloads folder, and startOffset is not used.
            if (stream) {
                download = KZStreamDownload::initWithName(name, remote, stream, startOffset);
            } else {
                download = KZFileDownload::initWithName(name, remote, downloadsDirectory().URLByAppendingPathComponent(name));
            }
        } else if (!failure) {
            failure = noDownloadURLError();
        }
        if (handler) handler(download, info, failure);
    });
}

NSURL KZCloudDevice::resolvedUploadURL() const {
    auto client = mediaAPIClient();
    return client ? client->resolveUploadURL() : NSURL();
}

void KZCloudDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                       const ValueDictionary& additionalProperties, UploadHandler handler) {
    // Nobody signed in: the service would refuse every step, so the upload fails now instead of
    // retrying against it for ever.
    if (!currentUser()) {
        if (handler) handler(nullptr, cloud_device_support::operationError("No current user to upload for."));
        return;
    }
    // Unlike a download, the upload object is made at once, and the handler is called before this
    // method returns. The device passes itself as the destination.
    auto upload = KZZozOzivaz::uploadWithDeviceProperties(item, stream, additionalProperties, resolvedUploadURL(), self());
    if (handler) handler(upload, nullptr);
}

bool KZCloudDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    // The quality -1 has no effect, because it is read only when overwriting.
    return canTransferMediaItem(item, false, -1);
}

bool KZCloudDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item, bool isOverwriting,
                                         int overwriteVideoQuality) const {
    if (!item) return false;
    const unsigned mask = item->deviceTypeMask();
    const std::int64_t location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue();
    const std::int64_t share = item->shareState();
    auto manager = KZDeviceManager::deviceManager();
    // Becomes true once one copy of the item can be read. The checks run from Facebook through the
    // other devices to the web, and a later one is made only while no source has been found.
    bool source = false;
    if (mask & KZDeviceType_Facebook) {
        auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice());
        source = facebook && facebook->isFacebookMediaItemDownloadable(item);
    }
    if (!source && (mask & (KZDeviceType_PC | KZDeviceType_Mobile | KZDeviceType_Ruzizo))) source = true;
    // Bit 4 of the location rules out the local copy alone: an item that is local and on a PC has
    // already found its source above.
    if (!source && (mask & KZDeviceType_Local) && (location & 4) == 0) source = true;
    if (!source && (mask & KZDeviceType_Web)) {
        auto web = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice());
        source = web && web->itemCanBeDownloaded(item);
    }
    const bool inCloud = (mask & KZDeviceType_Cloud) != 0;
    // Overwriting needs an item that is already in the cloud, a new copy one that is not.
    bool allowed = isOverwriting ? inCloud && source && KZVideoQualityUtils::canReUploadMediaItem(item, overwriteVideoQuality)
                                 : source && !inCloud;
    if (!copyToMyCloudEnabled() && inCloud) {
        // With saving to the cloud switched off, a new copy of a cloud item depends on the share
        // bits alone: 4 is allowed, 1 and 5 are not. Overwriting keeps its earlier conditions and
        // also needs bit 1 without bit 4.
        allowed = isOverwriting ? allowed && (share & 1) && !(share & 4) : (share & 4) && !(share & 1);
    }
    return allowed;
}

void KZCloudDevice::transferStateChangedNotificationReceived(const NSNotification& notification) {
    auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
    // Only this device's own uploads: their waiting requests are in its stores.
    if (!transfer || (transfer->destinationDeviceType() & KZDeviceType_Cloud) == 0 || transfer->destinationDevice().get() != this) {
        return;
    }
    const int transferState = transfer->state();
    // A finished upload still has to become a library item before its waiting requests can run; a
    // cancelled or failed one fails them right here. Other states change nothing.
    if (transferState == KZDeviceMediaTransferStateDone) {
        createMediaItemFromUploadResponseData(transfer->responseData(), transfer->sourceMediaItem());
    } else if (transferState == KZDeviceMediaTransferStateCancelled || transferState == KZDeviceMediaTransferStateFailed) {
        // The shares fail with the upload's own error underneath (none for a cancelled upload).
        executePendingShareForMediaItem(nullptr, transfer->sourceMediaItem(), true, transfer->error());
        executePendingCollectionRequestsForItem(nullptr, transfer->sourceMediaItem(), true);
    }
}

void KZCloudDevice::createMediaItemFromUploadResponseData(const NSData& data, const std::shared_ptr<KZMediaItem>& sourceItem) {
    auto client = mediaAPIClient();
    NSErrorPtr error;
    ValueDictionary properties;
    // Without a client the properties stay empty, so that case ends in the failure branch below.
    if (client) properties = client->createKZMediaItemPropertiesDictionaryFromJSONData(data, &error);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    // The requests waiting for this upload fail when it brings no item, so none stays waiting for ever.
    auto failPending = [weakSelf, sourceItem](const NSErrorPtr& failure) {
        if (auto device = weakSelf.lock()) {
            device->executePendingShareForMediaItem(nullptr, sourceItem, true, failure);
            device->executePendingCollectionRequestsForItem(nullptr, sourceItem, true);
        }
    };
    if (!client || error || properties.empty()) {
        // The error may be null here, when there was no client or the answer held no properties.
        // The failure is posted to the main queue, as the insertion is.
        DispatchQueue::main()->async([failPending, error] { failPending(error); });
        return;
    }
    DispatchQueue::main()->async([weakSelf, properties, sourceItem, failPending] {
        auto device = weakSelf.lock();
        auto library = device ? device->mediaLibrary() : nullptr;
        if (!library) return;
        library->insertItemWithProperties(properties, [weakSelf, library, sourceItem, failPending](
                                                          const KZMediaItemPtr& item, const NSErrorPtr& insertError) {
            auto cloud = weakSelf.lock();
            if (!cloud) return;
            if (insertError || !item) return failPending(insertError);
            // The waiting requests are found by the source item and carried out with the new one.
            // The save is started after both and its result is not used.
            cloud->executePendingShareForMediaItem(item, sourceItem, false);
            cloud->executePendingCollectionRequestsForItem(item, sourceItem, false);
            library->saveWithCompletion([](const NSErrorPtr&) {});
        });
    });
}

// ---- Watched state ----

bool KZCloudDevice::canMarkMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item) const {
    // The item needs a copy in the cloud, bit 4 in its share state and the new flag. A null item
    // gives false.
    return item && (item->deviceTypeMask() & KZDeviceType_Cloud) && (item->shareState() & 4) && item->isNew();
}

void KZCloudDevice::markMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    if (!canMarkMediaItemAsWatched(item)) {
        if (handler) handler(nullptr);
        return;
    }
    // A merged item is marked through its copy shared to the user.
    auto shared = itemSharedToMeFromVirtualItem(item);
    if (!shared) {
        if (handler) handler(nullptr);
        return;
    }
    // The order matters: the senders are told first, then the new flag is cleared, then the
    // library is saved. A refusal leaves the item new, so it can be marked again.
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    sendRequestToMarkAsViewedSharedMediaItemForEverySender(shared, [weakSelf, shared, handler](const NSErrorPtr& error) {
        auto device = weakSelf.lock();
        if (error || !device) {
            if (handler) handler(error);
            return;
        }
        // Clears just the new flag. It is widened to 64 bits before the inversion so that the
        // higher flag bits are kept.
        shared->setValue(Value(static_cast<long long>(shared->flags() & ~static_cast<std::int64_t>(KZMediaItemFlagNew))),
                         KZMediaItemPropertyFlags);
        auto library = device->mediaLibrary();
        if (!library) {
            if (handler) handler(nullptr);
            return;
        }
        library->saveWithCompletion([handler](const NSErrorPtr& saveError) {
            if (handler) handler(saveError);
        });
    });
}

void KZCloudDevice::sendRequestToMarkAsViewedSharedMediaItemForEverySender(const std::shared_ptr<KZMediaItem>& item,
                                                                          ErrorHandler handler) {
    auto client = mediaAPIClient();
    const auto senders = item->sharedFrom().value_or(std::vector<KZMediaShareParticipantPtr>{});
    if (senders.empty() || !client) {
        if (handler) handler(nullptr);
        return;
    }
    // Shared by the answers of all senders: the handler runs once, when remaining reaches 0.
    struct Tally {
        std::size_t remaining;
        NSErrorPtr error;
    };
    auto tally = std::make_shared<Tally>(Tally{senders.size(), nullptr});
    const std::string itemID = item->persistentId().stringValue();
    for (const auto& sender : senders) {
        client->sendRequestToMarkAsViewedSharedToMeMediaItem(
            itemID, sender->shareID().value_or(""), [tally, handler](const NSErrorPtr& error) {
                // Every answer is counted on the main queue, so the tally needs no lock. With two
                // senders remaining goes 2, 1, 0. If one refuses, its error is kept and reported
                // with the last answer; if several refuse, the last error counted is the one
                // reported.
                DispatchQueue::main()->async([tally, handler, error] {
                    if (error) tally->error = error;
                    if (--tally->remaining == 0 && handler) handler(tally->error);
                });
            });
    }
}
