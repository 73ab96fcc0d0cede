// The media-server device's library: listings page by page into the media library, playback and
// download URLs, transfers, resume positions, deletion, renaming and artwork.

#include <algorithm>
#include <cctype>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceListingPages.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZHubContentResult.h"
#include "app/Device/KZHubOperation.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaServerDevice.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "app/UploadManager/KZUploadProtocol.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/dispatch/queue.h"

namespace {

// The waits before a peer whose listing ran past the ceiling is asked again: a minute, doubling to an hour.
constexpr double kListingFirstBackoff = 60;
constexpr double kListingLongestBackoff = 3600;

// A missing key gives an empty Value rather than an error, so callers can chain integerValue() or
// stringValue() without a check of their own.
Value libraryPropertyOf(const ValueDictionary& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() ? Value() : found->second;
}

// A text shorter than the prefix compares unequal, and position 0 is in range even for an empty
// text, so no length check is needed.
bool libraryBeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A peer-given name reduced to one plain file name: path separators, "..", NUL and control characters
// become "_", so the download stays in its folder.
std::string plainFileName(const std::string& name) {
    std::string plain;
    // The bytes are read as unsigned char: read as signed, the bytes of non-ASCII UTF-8 letters
    // would be negative, count as below 0x20 and be turned into "_".
    for (unsigned char c : name) plain.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c));
    // This runs after the separators are gone: "a/../b" is "a_.._b" by now and leaves as "a___b".
    // A single dot stays, so "clip.mov" is unchanged.
    for (std::size_t at = plain.find(".."); at != std::string::npos; at = plain.find("..", at)) plain.replace(at, 2, "_");
    return plain.empty() ? "download" : plain;
}

// Keeps an extension of one to ten letters or digits and answers "mp4" for the rest, the empty one
// included. With no dot or separator let through, the result can be appended to a file name as it
// is.
std::string plainExtension(const std::string& extension) {
    const bool usable = !extension.empty() && extension.size() <= 10 &&
                        std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); });
    return usable ? extension : "mp4";
}

}  // namespace

// ---- Listing ----

std::shared_ptr<KZMediaLibrary> KZMediaServerDevice::mediaLibrary() const {
    // A device without a library of its own works on the shared one, so the listing code below
    // reaches either through this one method.
    return mediaLibrary_ ? mediaLibrary_ : KZMediaLibrary::sharedMediaLibrary();
}

void KZMediaServerDevice::beginRefreshWithOptions(int option) {
    // A forced refresh goes ahead in any state. Any other one, asked for before the device is
    // connected, is only remembered in the pending flag.
    if (state() == KZDeviceState_Connected || option == KZDeviceRefresh_Force) {
        reconcileHub(option);
        return;
    }
    isLibraryRefreshPending_ = true;
}

// The group is not looked at: a refresh of one group lists the whole device.
void KZMediaServerDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>&, int option) {
    beginRefreshWithOptions(option);
}

void KZMediaServerDevice::reconcileHub(int option) {
    // One listing chain at a time: a refresh asked for meanwhile is served by the one that runs.
    if (isRefreshing_) return;
    // The wait after an over-long listing holds for every option, the forced one too. A refresh
    // asked for during it is dropped here and sets no pending flag.
    if (listingNotBefore_ && phoneNow().timeIntervalSinceDate(*listingNotBefore_) < 0) return;
    // Only a hint asks for changes alone, and not on the two device types excluded here, which get
    // the full listing each time.
    const bool differential =
        option == KZDeviceRefresh_Hint && type() != KZDeviceType_Mobile && type() != KZDeviceType_Ruzizo;
    auto settings = KZApplicationSettings::sharedInstance();
    const bool desktop = type() == KZDeviceType_PC || type() == KZDeviceType_PCMaster;
    const std::int64_t pageSize = desktop ? settings->pcDeviceContentFetchItemCount() : settings->hubDevicesContentFetchItemCount();
    listingFull_ = !differential;
    // The stamp is read before the first request goes out, because that request's answer replaces
    // it. Later pages ask with this value, and a failed chain restores it.
    listingSince_ = hubService_ ? hubService_->contentModDateOnLastRetrieval() : Value();
    gatheredItems_.clear();
    gatheredGroups_.clear();
    retrieveItemCount(pageSize, 0, differential);
}

void KZMediaServerDevice::retrieveItemCount(std::int64_t count, std::int64_t startIndex, bool onlyModifiedContent) {
    // This check stands before the flag is set: the other way round, a device without a service
    // would stay marked as refreshing, and reconcileHub would turn away each later refresh.
    if (!hubService_) return;
    isRefreshing_ = true;
    // The request holds the device weakly, so a pending answer does not keep it alive. The answer
    // hops to the main queue, where handlePage does its work on the gathered lists and flags.
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    auto completion = [weakSelf, count, startIndex, onlyModifiedContent](const std::shared_ptr<KZHubContentResult>& result,
                                                                         const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, result, error, count, startIndex, onlyModifiedContent] {
            if (auto device = weakSelf.lock()) device->handlePage(result, error, count, startIndex, onlyModifiedContent);
        });
    };
    // Asking with a chosen stamp is done through KZMediaAPIClient. With any other service the
    // later pages go through the same call as the first.
    auto client = std::dynamic_pointer_cast<KZMediaAPIClient>(hubService_);
    if (startIndex == 0 || !client) {
        hubService_->retrieveHubContent(completion, onlyModifiedContent, startIndex, count);
        return;
    }
    // Later pages of a chain ask for what its first page asked: the changes since the stamp the chain
    // began with (the first page has already stored the new one), or the full listing.
    client->downloadAndParseHubContent(completion, onlyModifiedContent ? listingSince_ : Value(), Value(), startIndex, count);
}

// Takes one answer of the chain. It either fails the chain, asks for the next page and stays in
// the refreshing state, or ends the chain and clears the backoff and the shown error.
void KZMediaServerDevice::handlePage(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error,
                                     std::int64_t count, std::int64_t start, bool onlyModifiedContent) {
    // An answer with neither error nor result counts as a failure with code 0, which matches none
    // of the special codes below and so leads to the connecting state.
    if (error || !result) {
        const long code = error ? error->code() : 0;
        // The first page stored the peer's new stamp already: a chain that failed later puts back the one
        // it began with, so that the next listing asks again for what this one missed.
        if (start > 0) {
            if (auto client = std::dynamic_pointer_cast<KZMediaAPIClient>(hubService_))
                client->setContentModDateOnLastRetrieval(listingSince_);
        }
        // The flag has to be cleared before the retry below, since reconcileHub returns at once
        // while a listing is marked as running.
        finishListing();
        // The peer answered, with more than a listing may hold: no connection problem to look into.
        if (KZHubOperation::isPastCeilingError(error)) return listingRanPastCeiling(error);
        // A peer that answers a request for changes with 400 or 501 is asked for the full listing
        // instead. The forced refresh is never differential, so if it fails with the same code it
        // does not come back to this branch and loop.
        if (onlyModifiedContent && (code == 400 || code == 501)) return beginRefreshWithOptions(KZDeviceRefresh_Force);
        if (code == 401) return onAuthenticationFailed();
        enterConnectingState();
        return;
    }
    // How a page is taken in goes by what the answer says of itself, not by what was asked.
    // Changes are applied page by page, while a full listing is gathered until its last page is
    // in.
    const bool differential = result->isResultOfDiffRequest.boolValue();
    if (differential) {
        reconcileChanges(*result);
    } else {
        listingGatherPage(gatheredItems_, gatheredGroups_, *result);
    }
    const std::int64_t pageStart = listingIntegerOr(result->start, start);
    const std::int64_t listed = listingIntegerOr(result->count, 0);
    const std::int64_t total = listingIntegerOr(result->total, 0);
    // A page that came short of both the total and the end of what was asked is followed by a request
    // for the rest of it: the page size is the most one refresh fetches. A page that brings nothing ends
    // the chain.
    const auto end = static_cast<std::uint64_t>(pageStart + listed);
    // With 500 asked from 0, 200 listed and a total of 1200, the end is 200, below min(1200, 500),
    // so 300 more are asked from 200. If those come, the end is 500, min(1200, 500) is reached and
    // the chain stops. An end below pageStart + count also means that listed is below count, so
    // the next count stays above zero.
    if (listed > 0 && end < std::min(static_cast<std::uint64_t>(total), static_cast<std::uint64_t>(pageStart + count))) {
        retrieveItemCount(count - listed, pageStart + listed, onlyModifiedContent);
        return;
    }
    // The gathered pages go to the library in one call, after the last of them. A full listing
    // that brought neither items nor groups is not handed over, which leaves the library as it
    // stands.
    if (!differential && (!gatheredItems_.empty() || !gatheredGroups_.empty())) {
        if (auto library = mediaLibrary()) listingReconcileGathered(*library, identifier(), gatheredItems_, gatheredGroups_);
    }
    // This empties the gathered lists, so it has to come after they have been handed to the
    // library.
    finishListing();
    // One completed chain wipes out the past waits: the next listing that runs past the ceiling
    // starts again at 60 seconds.
    listingBackoffSeconds_ = 0;
    listingNotBefore_.reset();
    if (listingError_) {
        // The error is cleared before the notification is posted, so an observer that looks at the
        // device while handling it finds the new state. A listing that succeeds after another
        // success posts nothing.
        listingError_.reset();
        NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceStateDidChangeNotification, Value(self()));
    }
}

void KZMediaServerDevice::listingRanPastCeiling(const NSErrorPtr& error) {
    // The first time 0 * 2 is lifted to 60. The waits then go 120, 240, 480, 960 and 1920, and the
    // next doubling, 3840, is cut to 3600 and stays there.
    listingBackoffSeconds_ = std::clamp(listingBackoffSeconds_ * 2, kListingFirstBackoff, kListingLongestBackoff);
    listingNotBefore_ = NSDate::dateWithTimeIntervalSince1970(phoneNow().timeIntervalSince1970() + listingBackoffSeconds_);
    // Read before the new error is stored, so that a run of failures posts one notification, not
    // one for each retry.
    const bool first = !listingError_;
    listingError_ = error;
    // Screens showing the device tell that its listing failed.
    if (first) NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceStateDidChangeNotification, Value(self()));
}

// Each page of changes reaches the library as it arrives. If a later page fails, the earlier ones
// stay applied, and the restored stamp makes the next listing ask for the same span again.
void KZMediaServerDevice::reconcileChanges(const KZHubContentResult& result) {
    if (auto library = mediaLibrary()) listingReconcileChanges(*library, result);
}

// Both ends of a chain, good and bad, pass through here. A path that skipped it would leave the
// refreshing flag set and block further listings.
void KZMediaServerDevice::finishListing() {
    isRefreshing_ = false;
    gatheredItems_.clear();
    gatheredGroups_.clear();
}

// ---- Playback and downloads ----

void KZMediaServerDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                             const NSObjectPtr& chromeCastDevice, unsigned, ResolvePlaybackHandler handler) {
    // Without a service nothing is asked, and the handler is not called.
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->resolvePlaybackURL(
        item, maxBitrate, std::nullopt, std::nullopt, chromeCastDevice,
        [weakSelf, maxBitrate, handler](const ValueDictionary& properties, bool transcoded, int deliveryType, int,
                                        std::int64_t orientation, int streamState, const NSErrorPtr& error) {
            // A refused login is reported to the device whether or not a handler was given, and
            // the handler still gets the error afterwards.
            if (error && error->code() == 401) {
                if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
            }
            if (!handler) return;
            KZResolvedPlayback answer;
            if (!properties.empty()) answer.properties = Value(properties);
            answer.flag = transcoded;
            answer.deliveryType = deliveryType;
            // The bit rate is the limit that was asked for, not a measured one, and -1 goes with
            // an error.
            answer.bitRate = error ? -1 : maxBitrate;
            answer.videoOrientation = static_cast<int>(orientation);
            answer.cloudStatus = streamState;
            answer.error = error;
            handler(answer);
        });
}

void KZMediaServerDevice::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                                             ResolveDownloadHandler handler) {
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->resolveDownloadURL(item, std::nullopt, std::nullopt, destinationDeviceType,
                                    [weakSelf, handler](const std::shared_ptr<KZResolvedDownloadURLInfo>& info,
                                                        const NSErrorPtr& error) {
                                        if (error && error->code() == 401) {
                                            if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
                                        }
                                        if (handler) handler(info, error);
                                    });
}

// Picks the extension for the local file. On PC and mobile devices the resolved URL has the first
// word, as its format can differ from that of the library's file; elsewhere the item's file name
// decides.
std::string KZMediaServerDevice::downloadFileExtension(const std::shared_ptr<KZMediaItem>& item, const NSURL& url) const {
    if (type() == KZDeviceType_PC || type() == KZDeviceType_Mobile) {
        auto format = valueForParameter(url, "download_format", true);
        if (!format) format = valueForParameter(url, "mediaextension", true);
        // "src" is passed over, and then the file name decides: "clip.MOV" gives "MOV". A
        // download_format of "src" does not lead on to mediaextension, which is read only when
        // download_format is absent.
        if (format && !format->empty() && *format != "src") return plainExtension(*format);
    }
    const std::string name = item ? item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue() : "";
    const std::size_t dot = name.rfind('.');
    // A name without a dot yields the empty extension, which plainExtension turns into "mp4".
    return plainExtension(dot == std::string::npos ? "" : name.substr(dot + 1));
}

// Name, size and extension together make the local name: "a/b.mov" with 1048576 bytes and "mp4"
// becomes "a_b.mov_1048576.mp4". The size keeps files of the same name but different length apart.
// A null item gives "download_0.mp4".
std::string KZMediaServerDevice::downloadFileName(const std::shared_ptr<KZMediaItem>& item, const std::string& extension) {
    const std::string name = item ? item->valueForProperty(KZMediaItemPropertyAssetFileName).stringValue() : "";
    const auto size =
        item ? static_cast<unsigned long long>(item->valueForProperty(KZMediaItemPropertyAssetFileSize).integerValue()) : 0ull;
    return plainFileName(name) + "_" + std::to_string(size) + "." + plainExtension(extension);
}

void KZMediaServerDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                               const ValueDictionary& additionalProperties, DownloadHandler handler) {
    const unsigned destination =
        static_cast<unsigned>(libraryPropertyOf(additionalProperties, KZDeviceDownloadURLResolveOptionDestinationDeviceType).integerValue());
    const auto startOffset =
        static_cast<std::uint64_t>(libraryPropertyOf(additionalProperties, KZDeviceDownloadPropertyStartOffset).integerValue());
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    // The answer comes on the client's queue: the file's name is made from values read here, on the
    // item's queue.
    KZMediaItemPtr named;
    if (item) {
        named = KZMediaItem::mediaItemWithProperties(
            {{KZMediaItemPropertyAssetFileName, item->valueForProperty(KZMediaItemPropertyAssetFileName)},
             {KZMediaItemPropertyAssetFileSize, item->valueForProperty(KZMediaItemPropertyAssetFileSize)}});
    }
    resolveDownloadURL(item, destination, [weakSelf, named, stream, startOffset, handler](
                                              const std::shared_ptr<KZResolvedDownloadURLInfo>& info, const NSErrorPtr& error) {
        auto device = weakSelf.lock();
        // If only the device has gone by now, the error is null as well, so the missing download
        // is what tells the caller that there is none.
        if (error || !info || !device) {
            if (handler) handler(nullptr, info, error);
            return;
        }
        const NSURL& remote = info->resolvedURL();
        const std::string name = downloadFileName(named, device->downloadFileExtension(named, remote));
        NSObjectPtr download;
        // A given stream receives the data from the start offset on. Without one the download goes
        // to a file in the downloads folder, and the offset is not used.
        if (stream) {
            download = KZStreamDownload::initWithName(name, remote, stream, startOffset);
        } else {
            download = KZFileDownload::initWithName(
                name, remote, sandboxDocumentsDownloadsDirectoryURL().URLByAppendingPathComponent(name), info->headerSize());
        }
        if (handler) handler(download, info, nullptr);
    });
}

NSURL KZMediaServerDevice::resolvedUploadURL() const {
    return hubService_ ? hubService_->resolveUploadURL() : NSURL();
}

void KZMediaServerDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                             const ValueDictionary& additionalProperties, UploadHandler handler) {
    // A kept upload's properties carry its record and the offset the receiver holds: it goes on from there.
    auto upload = KZZozOzivaz::uploadWithDeviceProperties(item, stream, additionalProperties, resolvedUploadURL(), self());
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    // The raw pointer serves only as the key for adding and removing the observer; the closure
    // never follows it.
    auto* observer = upload.get();
    NSNotificationCenter::defaultCenter().addObserver(
        observer, KZUploadStateDidChangeNotification, Value(upload), [weakSelf, observer](const NSNotification& note) {
            auto ended = note.object.asObjectOf<KZUploadProtocol>();
            if (!ended) return;
            const std::int32_t state = ended->state();
            // States 3, 4 and 5 end the watching, and any other leaves the observer in place. Only
            // state 4 goes on to a refresh.
            if (state != 3 && state != 4 && state != 5) return;
            NSNotificationCenter::defaultCenter().removeObserver(observer, KZUploadStateDidChangeNotification);
            if (state != 4) return;
            // The refresh is moved to the main queue because the listing state is handled there. A
            // hint is enough to ask for what the upload changed, on devices that can list changes
            // alone.
            DispatchQueue::main()->async([weakSelf] {
                if (auto device = weakSelf.lock()) device->beginRefreshWithOptions(KZDeviceRefresh_Hint);
            });
        });
    // The handler gets the upload right away, not at its end; later states reach observers through
    // the notification.
    if (handler) handler(upload, nullptr);
}

bool KZMediaServerDevice::canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    // An item that already belongs to this device has nowhere to go, whatever its type mask says.
    if (item->valueForProperty(KZMediaItemPropertyDeviceID).stringValue() == identifier()) return false;
    const unsigned mask = item->deviceTypeMask();
    auto manager = KZDeviceManager::deviceManager();
    // The mask can carry several bits, so a Facebook item that cannot be downloaded is not refused
    // here but goes on to the tests below.
    if (mask & KZDeviceType_Facebook) {
        auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice());
        if (facebook && facebook->isFacebookMediaItemDownloadable(item)) return true;
    }
    // Any of the bits 2, 4 and 8 is enough, with no further question to the item.
    if (mask & 0xE) return true;
    // The bit of value 4 in the file location rules a local item out: a location of 3 passes, one
    // of 5 does not.
    if ((mask & KZDeviceType_Local) && (item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue() & 4) == 0) {
        return true;
    }
    if (mask & KZDeviceType_Web) {
        auto web = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice());
        return web && web->itemCanBeDownloaded(item);
    }
    return false;
}

// ---- Positions, sessions, deletion, renaming ----

void KZMediaServerDevice::handleLibraryChangedNotification(const NSNotification& notification) {
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    // Only this device's items whose last played position changed are sent, each in a request of
    // its own. A failure other than 401 is passed over, and the library keeps its position.
    for (const auto& item : updatedMediaItemsFromNotification(&notification, identifier(), kLastPlayedPositionChangeBit, true)) {
        hubService_->putResumeOffset(item, [weakSelf](bool, const NSErrorPtr& error) {
            if (!error || error->code() != 401) return;
            if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
        });
    }
}

void KZMediaServerDevice::playbackStateDidChange(int playbackState, const std::shared_ptr<KZMediaItem>& item, const NSURL& url) {
    // Playback of other devices' items is reported here too, and must not end a session on this
    // peer.
    if (!item || item->valueForProperty(KZMediaItemPropertyDeviceID).stringValue() != identifier()) return;
    if (playbackState == 0) stopSession(url.absoluteString());
}

void KZMediaServerDevice::stopSession(const std::string& urlText) {
    // The session is known only from the "sid" parameter of the playback URL: "sid=42" stops
    // session "42", and a URL without it leaves nothing to stop.
    const auto session = valueForParameter(NSURL::URLWithString(urlText), "sid", true);
    if (!session || session->empty() || !hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->stopSession(*session, [weakSelf](const NSErrorPtr& error) {
        if (!error || error->code() != 401) return;
        if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
    });
}

// Deletes on the peer first and in the library second, so that an item the peer refused to delete
// stays listed. Both steps after the answer run on the main queue.
void KZMediaServerDevice::deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->deleteMediaItem(item, [weakSelf, item, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, item, handler, error] {
            auto device = weakSelf.lock();
            if (error) {
                if (device && error->code() == 401) device->onAuthenticationFailed();
                if (handler) handler(error);
                return;
            }
            if (!device) return;
            // The base class is named on purpose: a plain call would come back to this method and
            // ask the peer a second time.
            device->KZDevice::deleteMediaItem(item, [weakSelf, handler](const NSErrorPtr& failure) {
                if (!failure) {
                    if (auto again = weakSelf.lock()) again->beginRefreshWithOptions(KZDeviceRefresh_Hint);
                }
                if (handler) handler(failure);
            });
        });
    });
}

void KZMediaServerDevice::renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title,
                                          SuccessHandler handler) {
    // An item that cannot be renamed is answered at once with the "not supported" code, before the
    // peer is asked.
    if (!canRenameMediaItem(item)) {
        if (handler) handler(false, NSError::errorWithDomain("", KZBaseDeviceOperationNotSupportedCode));
        return;
    }
    if (!hubService_) return;
    std::weak_ptr<KZMediaServerDevice> weakSelf = self();
    hubService_->renameEntity(item, title, [weakSelf, handler](const NSErrorPtr& error) {
        if (error && error->code() == 401) {
            if (auto device = weakSelf.lock()) device->onAuthenticationFailed();
        }
        // Success is simply the absence of an error. This method leaves the library's title as it
        // is.
        if (handler) handler(!error, error);
    });
}

// ---- Artwork ----

std::optional<std::string> KZMediaServerDevice::resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators) {
    const std::string designator = libraryPropertyOf(designators, KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath).stringValue();
    return std::string(KZDeviceResolvableArtworkURLPathPrefix) + "?" + KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath +
           "=" + URLEncodedString(designator);
}

NSURL KZMediaServerDevice::downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString,
                                                    const CGSize& size) {
    std::string path;
    // Two forms are understood: the path as a query parameter, and the legacy one, where the path
    // follows the prefix and is percent-decoded. Any other text gives an empty URL.
    if (libraryBeginsWith(urlRelativeString, KZDeviceResolvableArtworkURLPathPrefix)) {
        path = valueForParameter(artworkURL, KZDeviceResolvableArtworkURLDesignatorKey_DefaultPath, true).value_or("");
    } else if (libraryBeginsWith(urlRelativeString, KZDeviceResolvableArtworkURLPathPrefixPCHubLegacy)) {
        path = stringByReplacingPercentEscapes(urlRelativeString.substr(std::string(KZDeviceResolvableArtworkURLPathPrefixPCHubLegacy).size()))
                   .value_or("");
    } else {
        return NSURL();
    }
    // The slash is added only where the path lacks it: "art/1.jpg" and "/art/1.jpg" give the same
    // URL.
    std::string text = "http://" + hostAndPort().value_or("") + (libraryBeginsWith(path, "/") ? "" : "/") + path;
    NSURL url = NSURL::URLWithString(text);
    // The size is asked for only when both sides are positive, and fractions are cut off: 320.7
    // becomes 320. Otherwise the URL names no size.
    if (size.width > 0 && size.height > 0) {
        url = URLByAddingQueryParams(url, {{"width", std::to_string(static_cast<unsigned>(size.width))},
                                           {"height", std::to_string(static_cast<unsigned>(size.height))}});
    }
    return url;
}
