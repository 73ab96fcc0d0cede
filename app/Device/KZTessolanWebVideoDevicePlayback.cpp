// The played-on-web history, link shortening, playback resolution and the device's answers for
// downloads.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSData+KZ.h"
#include "app/Categories/NSDictionary+KZ.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZBlockHTTPConnectionOperation.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZWebURLSafety.h"
#include "app/Device/KZYouTubeUtils.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// The errors made here share one domain and the code -1, so only the text tells them apart. The
// tests compare these texts, so changing one means changing both.
NSErrorPtr webVideoError(const std::string& text) {
    return errorWithDomain(KZTessolanWebVideoDeviceErrorDomain, -1, text);
}

}  // namespace

// ---- Played on web ----

void KZTessolanWebVideoDevice::handleVideoPlayedFromWebIfNeeded(const std::shared_ptr<KZMediaItem>& item) {
    // Adds a played web video to the history group, once per video. Two checks guard against
    // duplicates: the item's own group IDs show whether it is itself a history copy, and a library
    // query by global ID shows whether another item already serves as the copy.
    if (!item || (item->deviceTypeMask() & KZDeviceType_Web) == 0) return;
    Value groupIDs = item->valueForProperty(KZMediaItemPropertyGroupIDs);
    const ValueArray* ids = groupIDs.asArray();
    // A position of 4.9 is ignored and 5 counts as played. An item without groups is ignored as
    // well.
    if (!ids || ids->empty() || item->lastPlayedPosition() < 5) return;
    const std::string playedGroupID = groupPersistentIDForGroupName(KZMediaItemGroupNamePlayedOnWeb);
    for (const Value& id : *ids) {
        // Playing a video from the history itself ends here, so a copy is not copied again.
        if (id.stringValue() == playedGroupID) {
            NSLog("Ignoring item in played on web group : %u", static_cast<unsigned>(ids->size()));
            return;
        }
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    auto gpid = item->globalPersistentId();
    // Without a global ID the library cannot be searched for an earlier copy, so none is made.
    if (!library || !gpid) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    library->executeQuery(KZMediaQuery::queryForItemsWithGlobalPersistentId(*gpid),
                          [weak, item](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
                              auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
                              // A failed query is not read as "not found", since that could add a
                              // second copy.
                              if (error || !results || !self) return;
                              for (const auto& entity : *results) {
                                  // The results can include the original in its channel, so
                                  // finding an item proves nothing yet. Only membership in the
                                  // history group stops the copy.
                                  const Value groupNames = entity->valueForProperty(KZMediaItemPropertyGroupNames);
                                  const ValueArray* names = groupNames.asArray();
                                  if (!names) continue;
                                  for (const Value& name : *names) {
                                      if (name.stringValue() == KZMediaItemGroupNamePlayedOnWeb) {
                                          NSLog("Found item with matching GPID in played from web group.");
                                          return;
                                      }
                                  }
                              }
                              self->addPlayedOnWebCopy(item);
                          });
}

void KZTessolanWebVideoDevice::addPlayedOnWebCopy(const std::shared_ptr<KZMediaItem>& item) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    // The changes below go to a copy, so the original keeps its ID and its channel group.
    auto copy = KZMediaItem::mediaItemWithMediaItem(*item);
    // The prefix gives the copy a persistent ID of its own beside the original: "w0" becomes
    // "playedOnWebw0". The global ID is not changed here, and the duplicate check in
    // handleVideoPlayedFromWebIfNeeded relies on it.
    copy->setValue(Value("playedOnWeb" + item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue()),
                   KZMediaItemPropertyPersistentID);
    copy->setValue(Value(ValueArray{Value(groupPersistentIDForGroupName(KZMediaItemGroupNamePlayedOnWeb))}),
                   KZMediaItemPropertyGroupIDs);
    copy->setLibraryInsertionDate(item->lastModificationDate());
    std::weak_ptr<NSObject> weak = weak_from_this();
    // Saves before trimming, and trims even when the save reports an error. The library is held
    // until then, the device only weakly.
    auto trim = [weak, library] {
        library->saveWithCompletion([weak](const NSErrorPtr&) {
            if (auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock())) self->trimPlayedFromWebGroupIfNeeded();
        });
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Any stored value, whatever it is, means the group was made before. The copy is then added as
    // a change, and the group is passed without members because the copy carries the group ID
    // itself.
    if (!defaults->objectForKey(KZTessolanWebVideoDeviceFirstTimeSearchKey).isNone()) {
        library->reconcileChangeWithDeletedItems({}, {copy}, {}, {createWebMediaItemGroupWithName(KZMediaItemGroupNamePlayedOnWeb, {})},
                                                 [trim](const NSErrorPtr&) { trim(); });
        return;
    }
    // Marked before the group is made, so the next play takes the branch above. The reconciliation
    // below names this one copy as the group's whole content, so it must not run again on a filled
    // group.
    defaults->setObject(Value(true), KZTessolanWebVideoDeviceFirstTimeSearchKey);
    library->reconcileGroups({createWebMediaItemGroupWithName(KZMediaItemGroupNamePlayedOnWeb, {copy})},
                             KZMediaQuery::queryForGroupWithName(KZMediaItemGroupNamePlayedOnWeb, identifier(), ""));
    // The group reconciliation has no completion: the save and trim follow on the import queue's next turn.
    library->importQueue()->async([trim] { DispatchQueue::main()->async(trim); });
}

// Keeps the history at its limit: query sorted by last played date, delete what lies past the
// limit, save. The steps are asynchronous, and each holds the library weakly and checks it again.
// The completion is optional and is called whether or not something had to be deleted.
void KZTessolanWebVideoDevice::trimPlayedFromWebGroupIfNeeded(std::function<void()> completion) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    auto query = KZMediaQuery::queryForItemsInGroupsWithIDs({groupPersistentIDForGroupName(KZMediaItemGroupNamePlayedOnWeb)},
                                                            {identifier()}, KZMediaItemPropertyLastPlayedDate, 1);
    std::weak_ptr<KZMediaLibrary> weakLibrary = library;
    library->executeQuery(query, [weakLibrary, completion](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                           const NSErrorPtr& error) {
        auto library = weakLibrary.lock();
        // The size check must come before the iterator arithmetic below, which would run past the
        // end of a shorter list.
        if (error || !results || !library || results->size() <= KZTessolanWebVideoDevicePlayedOnWebLimit) {
            if (completion) completion();
            return;
        }
        // With a limit of 50 and 51 results this takes one item, the last in the query's order.
        // The vector holds its own pointers, so it does not depend on the results passed to this
        // callback.
        std::vector<KZMediaEntityPtr> old(results->begin() + KZTessolanWebVideoDevicePlayedOnWebLimit, results->end());
        library->deleteItems(old, [weakLibrary, completion](const NSErrorPtr& deleteError) {
            auto again = weakLibrary.lock();
            // When deleting failed there is nothing new to save, so the chain ends here.
            if (!again || deleteError) {
                if (completion) completion();
                return;
            }
            again->saveWithCompletion([completion](const NSErrorPtr&) {
                if (completion) completion();
            });
        });
    });
}

// ---- Shortening ----

NSURL KZTessolanWebVideoDevice::shortenerAPIURLWithURLToShorten(const NSURL& url) const {
    ValueDictionary query{{"longUrl", Value(url.absoluteString())}, {"format", Value("json")}};
    auto key = KZApplicationSettings::sharedInstance()->readStringForKey(KZTessolanWebVideoDeviceShortenerAPIKey);
    // An unset key and an empty one are treated alike: the parameter is left out altogether.
    if (key && !key->empty()) query["apiKey"] = Value(*key);
    return NSURL::URLWithString(serviceBaseURL() + "shorten?" + urlQueryString(query));
}

void KZTessolanWebVideoDevice::shortenURL(const NSURL& url, URLHandler handler) {
    // The queue is taken now, because the connection's callback runs elsewhere and could no longer
    // tell where the call came from.
    auto caller = DispatchQueue::currentOrMain();
    // Each outcome goes through here, also that of a skipped host. The handler is posted and not
    // called directly, so a caller on a serial queue gets its answer only after shortenURL has
    // returned.
    auto answer = [caller, handler](const NSURL& result, const NSErrorPtr& error) {
        if (handler) caller->async([handler, result, error] { handler(result, error); });
    };
    // The whole host is compared, in lower case: "TQM.me" finds an entry "tqm.me", but a subdomain
    // of it does not match. A skipped URL comes back unchanged, without a request and without an
    // error.
    if (domainsToSkipShortening_.count(lowercaseASCIIString(url.host()))) return answer(url, nullptr);
    NSURLRequest request(shortenerAPIURLWithURLToShorten(url));
    request.setValueForHTTPHeaderField("application/json", "Accept");
    // The request carries the key; it is never written to a log.
    operationQueue_->addOperation(std::make_shared<KZBlockHTTPConnectionOperation>(
        request,
        [answer](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
            if (error) return answer(NSURL(), error);
            // Only 200 is accepted here, unlike the lists, which take the whole 2xx range.
            if (!response || response->statusCode() != 200) return answer(NSURL(), webVideoError("Unexpected response received"));
            NSErrorPtr parseError;
            Value parsed = NSJSONSerialization::JSONObjectWithData(data, &parseError);
            if (parseError) return answer(NSURL(), parseError);
            // A body such as "[1]" is valid JSON and passes the parse check. The type is tested
            // first, so the lookup by name is reached only for a dictionary.
            if (!parsed.isDictionary() || !parsed["shortUrl"].isString())
                return answer(NSURL(), webVideoError("Unexpected response format"));
            answer(NSURL::URLWithString(*parsed["shortUrl"].asString()), nullptr);
        },
        DispatchQueue::global()));
}

// ---- Playback and downloads ----

bool KZTessolanWebVideoDevice::isWebVideoURL(const NSURL& url) const {
    // The host must equal a listed one apart from case. The answer decides in resolvePlaybackURL
    // whether the page is loaded or the URL is taken as it stands.
    return webVideoDomains_.count(lowercaseASCIIString(url.host())) > 0;
}

bool KZTessolanWebVideoDevice::isWebVideoURLOfSharedDevice(const NSURL& url) {
    // The cast gives null when there is no such device or it is of another type, and the answer is
    // then false.
    auto device = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
    return device && device->isWebVideoURL(url);
}

// Finds the video URL in a page's meta tags. Tags are searched in a lower-case copy, so "<META
// PROPERTY=" matches too, but the value is cut from the original, since video IDs depend on case.
// Lowering ASCII letters keeps the length, so positions in the copy fit the original. Attribute
// values must be in single quotes.
NSURL KZTessolanWebVideoDevice::parseVideoURLFromHTML(const std::string& html) {
    const std::string lower = lowercaseASCIIString(html);
    std::size_t position = 0;
    while (true) {
        const std::size_t tagStart = lower.find("<meta", position);
        if (tagStart == std::string::npos) return NSURL();
        const std::size_t tagEnd = lower.find('>', tagStart);
        if (tagEnd == std::string::npos) return NSURL();
        position = tagEnd;
        const std::string tag = lower.substr(tagStart, tagEnd - tagStart);
        if (tag.find("property='kz:video_host_url'") == std::string::npos) continue;
        const std::size_t content = tag.find("content='");
        // A matching tag without content ends the search, even if a later tag has a value. An
        // empty value, further down, only moves on to the next tag.
        if (content == std::string::npos) return NSURL();
        // The 9 is the length of "content='". In a page that starts with "<meta
        // property='kz:video_host_url' content='", the attribute is at 35 and the value begins at
        // 44.
        const std::size_t valueStart = tagStart + content + 9;
        if (valueStart >= html.size()) return NSURL();
        // The value's closing quote must lie inside the tag.
        const std::size_t valueEnd = html.find('\'', valueStart);
        if (valueEnd == std::string::npos || valueEnd > tagEnd) return NSURL();
        if (valueEnd == valueStart) continue;
        NSURL url = NSURL::URLWithString(html.substr(valueStart, valueEnd - valueStart));
        // The first value that is not empty decides: if it is no web URL, such as a "file:" one,
        // later tags are not tried.
        return isWebURL(url) ? url : NSURL();
    }
}

// Playback answers are delivered through here, posted to the queue the call came from. The answer
// is copied into the block because the handler runs after this method has returned.
void KZTessolanWebVideoDevice::answerResolution(const DispatchQueuePtr& queue, const ResolvePlaybackHandler& handler,
                                                Value properties, NSErrorPtr error) {
    if (!handler) return;
    KZResolvedPlayback answer;
    answer.properties = std::move(properties);
    answer.deliveryType = 0;
    answer.error = std::move(error);
    queue->async([handler, answer] { handler(answer); });
}

// Turns a YouTube page URL into the URL of a media stream, the last step for receivers that cannot
// play a page. It is static in effect, using no state of the device, so the callback needs no
// reference to it.
void KZTessolanWebVideoDevice::resolveDirectStream(const NSURL& url, const DispatchQueuePtr& queue, ResolvePlaybackHandler handler) {
    auto videoID = YouTubeVideoID(url);
    if (!videoID) return answerResolution(queue, handler, Value(), webVideoError("Error resolving chromecast URL"));
    KZYouTubeUtils::fetchMediaURLForVideoId(*videoID, 37, 18, [queue, handler](const NSURL& stream, const NSErrorPtr& error) {
        // The cause of the failure is not passed on: a fetch error and a stream that is no web URL
        // both give the same text. The file type and codecs below are fixed values, not read from
        // the stream.
        if (error || !isWebURL(stream)) return answerResolution(queue, handler, Value(), webVideoError("Error resolving chromecast URL"));
        answerResolution(queue, handler,
                         Value(ValueDictionary{{KZMediaItemPropertyAssetURL, Value(stream)},
                                               {KZMediaItemPropertyContainerFileType, Value(1)},
                                               {KZMediaItemPropertyVideoCodecs, Value(1)},
                                               {KZMediaItemPropertyAudioCodecs, Value(1)}}),
                         nullptr);
    });
}

void KZTessolanWebVideoDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int, const NSObjectPtr& chromeCastDevice,
                                                  unsigned options, ResolvePlaybackHandler handler) {
    // Taken before any work is queued, so that the answer returns to this queue whichever of the
    // paths below produces it.
    auto caller = DispatchQueue::currentOrMain();
    // A cast device or the lowest option bit asks for a stream: options 1 and 3 do, 2 does not.
    const bool wantsStream = chromeCastDevice != nullptr || (options & 1u) != 0;
    const NSURL assetURL = item ? item->assetURL() : NSURL();
    // Anything but a service page needs no page load. Without a wish for a stream the answer has
    // neither properties nor an error, which means there is nothing to add to the item. A null
    // item has an empty URL and comes this way too.
    if (!isWebVideoURL(assetURL)) {
        if (wantsStream) return resolveDirectStream(assetURL, caller, std::move(handler));
        return answerResolution(caller, handler, Value(), nullptr);
    }
    std::weak_ptr<NSObject> weak = weak_from_this();
    operationQueue_->addOperation(std::make_shared<KZBlockHTTPConnectionOperation>(
        NSURLRequest(assetURL),
        [caller, handler, wantsStream, weak](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
            if (error) return answerResolution(caller, handler, Value(), error);
            if (data.empty() || !response || response->statusCode() != 200)
                return answerResolution(caller, handler, Value(), webVideoError("Unexpected response received"));
            // The page is searched on a global queue, and the answers still go to the queue
            // captured at the start.
            DispatchQueue::global()->async([caller, handler, wantsStream, weak, data] {
                // Every byte is a valid Latin-1 character, so the conversion cannot fail on a page
                // in another encoding, and the ASCII tag names come through unchanged.
                const NSURL video = parseVideoURLFromHTML(utf8TextFromLatin1Data(data));
                if (!video) return answerResolution(caller, handler, Value(), webVideoError("Unexpected HTML received"));
                // A player gets the video's page URL as found; only a receiver needs the further
                // step to a stream.
                if (!wantsStream)
                    return answerResolution(caller, handler, Value(ValueDictionary{{KZMediaItemPropertyAssetURL, Value(video)}}), nullptr);
                if (auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock()))
                    self->resolveDirectStream(video, caller, handler);
            });
        },
        caller));
}

void KZTessolanWebVideoDevice::resolveDownloadURL(const std::shared_ptr<KZMediaItem>&, unsigned, ResolveDownloadHandler handler) {
    // Answers before returning, on the caller's own thread, unlike resolvePlaybackURL.
    if (handler) handler(nullptr, webVideoError("Downloading of web videos is not supported."));
}

bool KZTessolanWebVideoDevice::itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>& item) const {
    // An item without an asset URL has nothing to download.
    if (!item || !item->assetURL()) return false;
    const std::string host = lowercaseASCIIString(item->assetURL().host());
    // A URL without a host is a bare name such as "clip.mp4" and counts as downloadable.
    if (host.empty()) return true;
    // The domain can be replaced through the settings; "fbcdn.net" applies when none is stored.
    const std::string domain =
        lowercaseASCIIString(KZApplicationSettings::sharedInstance()->readStringForKey(KZTessolanWebVideoDeviceFacebookCDNDomainKey, "fbcdn.net"));
    return host.find(domain) != std::string::npos;
}

void KZTessolanWebVideoDevice::downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                                                    const ValueDictionary& additionalProperties, DownloadHandler handler) {
    if (!handler) return;
    const NSURL remote = item ? item->assetURL() : NSURL();
    // The name ends up as a path component in the downloads directory, so it must be one plain
    // file name. A URL ending in ".." gives none and is answered with an error.
    auto name = plainDownloadFileName(remote);
    if (!name) return handler(nullptr, nullptr, webVideoError("Downloading of web videos is not supported."));
    // A given stream receives the data and can start at an offset, 0 when none is passed. Without
    // a stream the download goes to a file and the offset is not looked at.
    if (stream) {
        auto offset = additionalProperties.find(KZDeviceDownloadPropertyStartOffset);
        const auto start = offset == additionalProperties.end() ? 0 : static_cast<std::uint64_t>(offset->second.integerValue());
        return handler(KZStreamDownload::initWithName(*name, remote, stream, start), nullptr, nullptr);
    }
    handler(KZFileDownload::initWithName(*name, remote, sandboxDocumentsDownloadsDirectoryURL().URLByAppendingPathComponent(*name)),
            nullptr, nullptr);
}

void KZTessolanWebVideoDevice::uploadForMediaItem(const std::shared_ptr<KZMediaItem>&, const NSInputStreamPtr&, const ValueDictionary&,
                                                  UploadHandler handler) {
    // Uploading is answered at once with neither an operation nor an error.
    if (handler) handler(nullptr, nullptr);
}

NSURL KZTessolanWebVideoDevice::resolvedRemoteArtworkURL(const std::shared_ptr<KZMediaItem>& item) const {
    return item ? item->artworkURL() : NSURL();
}
