// Playback and download URL resolution, sessions, resume positions, deletion and the upload endpoint.

#include <algorithm>
#include <cctype>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/foundation/json.h"

namespace {

// Passed as the timeout of the resolve, stop, resume-position and delete requests below, so
// changing it changes all four.
constexpr int kURLResolutionTimeout = 15;

// Without a description the user info stays empty, so the error carries no message of its own. The
// JSON parse failure below relies on that and passes nullopt.
NSErrorPtr resolutionError(const std::string& domain, long code, const std::optional<std::string>& description) {
    ValueDictionary info;
    if (description) info[NSLocalizedDescriptionKey] = *description;
    return NSError::errorWithDomain(domain, code, info);
}

// Copies the bytes as they are, with no check of encoding or content type. The result becomes the
// message of an error.
std::string bodyText(const NSData& data) {
    return std::string(data.begin(), data.end());
}

int videoQualitySetting(const char* key) {
    return KZApplicationSettings::sharedInstance()->readIntegerForKey(key);
}

// Any other text gives 0, and that includes the text read from an answer that names neither state.
int streamStateFromText(const std::string& text) {
    if (text == "active") return 1;
    if (text == "live") return 2;
    return 0;
}

std::string replacingShareText(std::string url) {
    const std::string share = "Share ";
    const std::string encoded = URLEncodedString(share);
    // The search resumes after the inserted text, not at its start, so each occurrence is handled
    // once and the loop moves forward even though the string grows.
    for (auto at = url.find(share); at != std::string::npos; at = url.find(share, at + encoded.size())) {
        url.replace(at, share.size(), encoded);
    }
    return url;
}

bool isAbsoluteHTTPURL(const NSURL& url) {
    std::string scheme = url.scheme();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "http" || scheme == "https") && !url.host().empty();
}

}  // namespace

// Zero or a negative bitrate means no cap and leaves the text unchanged. The cap is joined with
// "&", so the text must already hold a "?" query: "url?delivery_type=hls" with 1900 becomes
// "url?delivery_type=hls&max_bitrate=1900".
std::string KZMediaAPIClient::URLParameters(const std::string& parameters, int maximumBitrate) {
    if (maximumBitrate <= 0) return parameters;
    return parameters + "&max_bitrate=" + std::to_string(maximumBitrate);
}

// Replaces the reachability used for the connectivity decisions. Passing null goes back to the
// shared one, see the getter below.
void KZMediaAPIClient::setInternetReachability(std::shared_ptr<Reachability> reachability) {
    std::lock_guard lock(mutex_);
    reachability_ = std::move(reachability);
}

// Returns a shared pointer taken under the lock, so a caller keeps a living object even if another
// thread replaces the member right afterwards.
std::shared_ptr<Reachability> KZMediaAPIClient::internetReachability() const {
    std::lock_guard lock(mutex_);
    return reachability_ ? reachability_ : KZReachability::internetReachability();
}

bool KZMediaAPIClient::progressiveDownloadFeasibleForMediaItem(const KZMediaItem& item) const {
    // The temporary shared pointer lives until the end of this full expression, so the reference
    // stays valid for the whole call.
    return KZAVMediaUtils::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(item, *internetReachability());
}

// Appends the profile to the request and overwrites all three format values with what that profile
// delivers. Callers fill them with the item's own formats first and call this only when
// transcoding, so afterwards the values describe the delivered file in either case.
void KZMediaAPIClient::setupTranscodingParamsForMediaItem(const KZMediaItem& item, std::string& urlParams,
                                                          std::int64_t& deliveredContainerFileType,
                                                          std::int64_t& deliveredVideoCodec,
                                                          std::int64_t& deliveredAudioCodec) {
    // Any bit in the upper byte of the media type selects the MP4 profile: 0x100 & 0xFF00 is
    // non-zero. A type with bits only in the low byte gets MP3 and a video codec of 0.
    if (item.mediaType() & 0xFF00) {
        urlParams += "&profile=mp4_h264_aac";
        deliveredContainerFileType = 1;
        deliveredVideoCodec = 0x1;
        deliveredAudioCodec = 0x1;
    } else {
        urlParams += "&profile=mp3";
        deliveredContainerFileType = 7;
        deliveredVideoCodec = 0;
        deliveredAudioCodec = 0x2;
    }
}

// Narrows the caller's limit by the quality setting that belongs to the kind of source device.
// Only a cloud source is also limited by the current connection. Without a device, or with another
// device type, the caller's limit is returned unchanged.
int KZMediaAPIClient::playbackBitrateCap(int maxBitrate, bool casting) const {
    auto device = hubDevice();
    if (!device) return maxBitrate;
    switch (device->type()) {
        case KZDeviceType_Cloud: {
            // Two steps are needed because combineBitrateCap takes two limits at a time: first the
            // caller's with the connection's, then that result with the quality setting. With no
            // limit from the caller and a cloud quality of 1900, a connection that sets no lower
            // limit leaves 1900.
            int cap = KZAVMediaUtils::combineBitrateCap(
                maxBitrate, KZAVMediaUtils::streamingBitrateCapForCurrentConnectivity(*internetReachability()));
            return KZAVMediaUtils::combineBitrateCap(
                cap, KZAVMediaUtils::streamingBitrateCapForVideoQuality(videoQualitySetting("videoStreamingQualityFromCloud"),
                                                                        KZDeviceType_Cloud));
        }
        case KZDeviceType_PC:
            return KZAVMediaUtils::combineBitrateCap(
                maxBitrate, KZAVMediaUtils::streamingBitrateCapForVideoQuality(videoQualitySetting("videoStreamingQualityFromPC"),
                                                                               KZDeviceType_PC));
        case KZDeviceType_Mobile: {
            // Casting from a mobile device has its own quality setting. For cloud and PC sources
            // the casting flag makes no difference here.
            const char* key = casting ? "videoStreamingQualityFromMobileToChromecast" : "videoStreamingQualityFromMobile";
            return KZAVMediaUtils::combineBitrateCap(
                maxBitrate, KZAVMediaUtils::streamingBitrateCapForVideoQuality(videoQualitySetting(key), KZDeviceType_Mobile));
        }
        default: return maxBitrate;
    }
}

// Chooses between HLS and progressive delivery and reports the outcome through the completion.
// Casting and mobile sources go straight to the progressive path. Cloud and PC sources use HLS
// unless a progressive download is both feasible and preferred, and may still fall back to
// progressive after a failed HLS request.
void KZMediaAPIClient::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                          const std::optional<std::string>& overrideAssetID,
                                          const std::optional<std::string>& overrideAccessToken,
                                          const NSObjectPtr& chromeCastDevice, PlaybackCompletion completion) {
    // Computed once, before the branches, so that the HLS request and its progressive fallback
    // work from the same limit.
    const int cap = playbackBitrateCap(maxBitrate, chromeCastDevice != nullptr);
    if (chromeCastDevice) {
        resolveProgressiveDownloadURL(item, cap, overrideAssetID, overrideAccessToken, chromeCastDevice, std::move(completion));
        return;
    }
    const auto device = hubDevice();
    const unsigned type = device ? device->type() : 0;
    // Feasible needs both a format that can be played progressively and a connection that allows
    // it. The value is kept because it also decides below whether a failed HLS request has a
    // fallback.
    const bool feasible = KZAVMediaUtils::isPlaybackSupportedForMediaItem(*item, KZMediaAPIDeliveryTypeProgressive) &&
                          progressiveDownloadFeasibleForMediaItem(*item);
    const bool preferred = feasible && KZAVMediaUtils::isProgressiveDownloadPreferredForMediaItem(*item, type, cap);
    if ((type == KZDeviceType_Cloud || type == KZDeviceType_PC) && !(feasible && preferred)) {
        std::string params = URLParameters("url?delivery_type=hls", cap);
        // An override that is present but empty counts as no override, and the item's persistent
        // ID is used. The two other request builders below apply the same rule.
        std::string assetID = overrideAssetID && !overrideAssetID->empty() ? *overrideAssetID : item->persistentId().stringValue();
        // The handler holds a strong reference, so the client lives until the answer has arrived
        // and the fallback can still be started on it.
        auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
        resolveURLForAssetWithID(
            assetID, overrideAccessToken, params,
            [self, item, cap, feasible, overrideAssetID, overrideAccessToken, completion](
                const NSURL& url, const Value& resumeOffset, int, std::int64_t orientation, int state, const NSErrorPtr& error) {
                if (!error) {
                    // On the HLS path the container type is replaced along with the URL, since
                    // what is delivered is no longer the item's own file. The codec properties are
                    // not reported, so the receiver gets no new values for them.
                    ValueDictionary properties;
                    if (url) {
                        properties[KZMediaItemPropertyAssetURL] = url;
                        properties[KZMediaItemPropertyContainerFileType] = 8;
                    }
                    if (resumeOffset) properties[KZMediaItemPropertyLastPlayedPosition] = resumeOffset;
                    completion(properties, false, KZMediaAPIDeliveryTypeHLS, cap, orientation, state, nullptr);
                    return;
                }
                // Only 503 and 404 lead to the progressive attempt, and only if it was judged
                // feasible before the HLS request. Other codes, such as 406, end the resolution. A
                // transport failure without a response has code 0 and ends it as well.
                if ((error->code() == 503 || error->code() == 404) && feasible) {
                    // The second attempt starts from the main queue, not inside the answer
                    // handler. It passes no cast device, because casting has already left this
                    // method at the top.
                    DispatchQueue::main()->async([self, item, cap, overrideAssetID, overrideAccessToken, completion] {
                        self->resolveProgressiveDownloadURL(item, cap, overrideAssetID, overrideAccessToken, nullptr, completion);
                    });
                    return;
                }
                // A failure reports -1 as the cap, which sets it apart from 0, a successful answer
                // without a limit.
                completion({}, false, KZMediaAPIDeliveryTypeHLS, -1, 0, 0, error);
            });
        return;
    }
    resolveProgressiveDownloadURL(item, cap, overrideAssetID, overrideAccessToken, nullptr, std::move(completion));
}

// Settles the cap, the transcoding and, for some cast sources, the permission to cast, then hands
// over to resolveProgressiveStep, which builds and sends the request. It is reached directly for
// casting and mobile sources and as the fallback after HLS.
void KZMediaAPIClient::resolveProgressiveDownloadURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                                     const std::optional<std::string>& overrideAssetID,
                                                     const std::optional<std::string>& overrideAccessToken,
                                                     const NSObjectPtr& chromeCastDevice, PlaybackCompletion completion) {
    const bool casting = chromeCastDevice != nullptr;
    const auto device = hubDevice();
    const unsigned type = device ? device->type() : 0;
    int cap = maxBitrate;
    bool transcode = false;
    if (type == KZDeviceType_PC) {
        // Drops the limit worked out by playbackBitrateCap, so a progressive request to a PC
        // carries no max_bitrate and the completion reports a cap of 0.
        cap = 0;
    } else if (type == KZDeviceType_Cloud && casting) {
        // Casting from the cloud transcodes even an item that is already playable. Without
        // casting, the cloud transcodes only what cannot be played progressively.
        transcode = true;
        std::string source = item->mediaSource().value_or("");
        if (source == "ios_camera" || source == "android_camera") {
            // Camera recordings get a further limit derived from the item itself. It is combined
            // with the cap so far, so the user's quality setting still counts.
            cap = KZAVMediaUtils::combineBitrateCap(cap, KZAVMediaUtils::chromecastCameraRollBitrateCapForItem(*item));
        }
    } else if (type == KZDeviceType_Cloud) {
        transcode = !KZAVMediaUtils::isPlaybackSupportedForMediaItem(*item, KZMediaAPIDeliveryTypeProgressive);
    }
    // Device types are tested as bits, so one mask covers both kinds. These sources send the item
    // without transcoding, which is why its castability is checked first. A cloud source skips the
    // check because its cast output is always transcoded.
    if (casting && (type & (KZDeviceType_PC | KZDeviceType_Mobile))) {
        auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
        KZChromeCastUtils::isCastableMediaItem(
            item, [self, item, cap, transcode, overrideAssetID, overrideAccessToken, completion](const NSErrorPtr& error) {
                if (error) {
                    // A refused cast ends here with the checker's error, before any request is
                    // sent.
                    completion({}, transcode, KZMediaAPIDeliveryTypeProgressive, -1, 0, 0, error);
                    return;
                }
                self->resolveProgressiveStep(item, cap, transcode, true, overrideAssetID, overrideAccessToken, completion);
            });
        return;
    }
    resolveProgressiveStep(item, cap, transcode, casting, overrideAssetID, overrideAccessToken, std::move(completion));
}

// Builds the query in a fixed order: delivery type, cast target, transcoding profile, bitrate. It
// then turns the answer into media properties. The decisions arrive as arguments and are not made
// again here.
void KZMediaAPIClient::resolveProgressiveStep(const std::shared_ptr<KZMediaItem>& item, int cap, bool transcode,
                                              bool casting, const std::optional<std::string>& overrideAssetID,
                                              const std::optional<std::string>& overrideAccessToken,
                                              PlaybackCompletion completion) {
    std::string params = "url?delivery_type=download";
    if (casting) params += "&target=" + URLEncodedString("chromecast");
    // These start as the item's own formats and are replaced only when transcoding.
    std::int64_t container = item->containerFileType();
    std::int64_t video = item->videoCodecs();
    std::int64_t audio = item->audioCodecs();
    if (transcode) setupTranscodingParamsForMediaItem(*item, params, container, video, audio);
    params = URLParameters(params, cap);
    std::string assetID = overrideAssetID && !overrideAssetID->empty() ? *overrideAssetID : item->persistentId().stringValue();
    resolveURLForAssetWithID(assetID, overrideAccessToken, params,
                             [cap, transcode, container, video, audio, completion](
                                 const NSURL& url, const Value& resumeOffset, int, std::int64_t orientation, int state,
                                 const NSErrorPtr& error) {
                                 if (error) {
                                     completion({}, transcode, KZMediaAPIDeliveryTypeProgressive, -1, orientation, state, error);
                                     return;
                                 }
                                 ValueDictionary properties;
                                 // Formats are reported only when transcoding changed them.
                                 // Otherwise the item's own properties still describe the file and
                                 // are left out.
                                 if (transcode) {
                                     properties[KZMediaItemPropertyContainerFileType] = container;
                                     properties[KZMediaItemPropertyVideoCodecs] = video;
                                     properties[KZMediaItemPropertyAudioCodecs] = audio;
                                 }
                                 if (url) properties[KZMediaItemPropertyAssetURL] = url;
                                 // An answer without a resume offset leaves the property out, so
                                 // the receiver can tell it from a position of zero.
                                 if (resumeOffset) properties[KZMediaItemPropertyLastPlayedPosition] = resumeOffset;
                                 completion(properties, transcode, KZMediaAPIDeliveryTypeProgressive, cap, orientation, state,
                                            nullptr);
                             });
}

// Resolves a URL for copying the file, not for playing it, so no bitrate limit is applied.
// Transcoding depends on the source, the destination and whether the item is playable.
void KZMediaAPIClient::resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item,
                                          const std::optional<std::string>& overrideAssetID,
                                          const std::optional<std::string>& overrideAccessToken,
                                          unsigned destinationDeviceType, DownloadCompletion completion) {
    const auto device = hubDevice();
    const unsigned type = device ? device->type() : 0;
    std::string params = "url?delivery_type=download";
    std::int64_t container = item->containerFileType();
    std::int64_t video = item->videoCodecs();
    std::int64_t audio = item->audioCodecs();
    bool transcoded = false;
    // A mobile source is asked for the source file and is never asked to transcode, whatever the
    // destination.
    if (type == KZDeviceType_Mobile) params += "&profile=src";
    // All three conditions must hold. An unplayable AVI going from a PC to a local device is
    // transcoded, while the same file going to the cloud is sent as it is.
    if ((type & (KZDeviceType_PC | KZDeviceType_Cloud)) && destinationDeviceType != KZDeviceType_Cloud &&
        !KZAVMediaUtils::isPlaybackSupportedForMediaItem(*item, 1)) {
        setupTranscodingParamsForMediaItem(*item, params, container, video, audio);
        transcoded = true;
    }
    std::string assetID = overrideAssetID && !overrideAssetID->empty() ? *overrideAssetID : item->persistentId().stringValue();
    resolveURLForAssetWithID(assetID, overrideAccessToken, params,
                             [transcoded, container, video, audio, completion](const NSURL& url, const Value&, int headerSize,
                                                                               std::int64_t, int, const NSErrorPtr& error) {
                                 // The info object is built on failure too, with a null URL but
                                 // with the formats filled in, so the receiver must look at the
                                 // error before using it.
                                 completion(KZResolvedDownloadURLInfo::infoWithResolvedURL(
                                                url, transcoded, static_cast<std::int32_t>(container),
                                                static_cast<std::int32_t>(video), static_cast<std::int32_t>(audio), headerSize),
                                            error);
                             });
}

// The shared request behind playback and download. The third argument is the end of the path
// together with its query, so "item 1" and "url?delivery_type=hls" give
// "media_info/item%201/url?delivery_type=hls". Each path through the handler calls the completion
// once, with either a usable URL or an error.
void KZMediaAPIClient::resolveURLForAssetWithID(const std::string& assetID, const std::optional<std::string>& accessToken,
                                                const std::string& deliveryType, ResolveURLCompletion completion) {
    NSURL url = constructAPIRequestURL("media_info/" + URLEncodedString(assetID) + "/" + deliveryType);
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, kURLResolutionTimeout);
    applyHeadersToRequest(request, hubDevice(), accessToken);
    // The handler holds the device weakly, so a pending request does not keep it alive. If it is
    // gone when the answer arrives, the type is 0 and none of the rules for PC or mobile sources
    // apply.
    std::weak_ptr<KZHubDevice> weakDevice = device_;
    hubRequest(request, dispatchQueue_, [weakDevice, assetID, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                                                           const NSErrorPtr& error, const NSData& data) {
        auto device = weakDevice.lock();
        const std::string domain = device ? device->identifier() : "";
        const unsigned type = device ? device->type() : 0;
        const int status = response ? response->statusCode() : 0;
        // Captures by reference, so it may be used only while this handler runs. Every failure
        // passes a null URL and zeros.
        auto fail = [&](const NSErrorPtr& failure) { completion(NSURL(), Value(), 0, 0, 0, failure); };
        // This test comes first, so an empty body is reported here whatever its status. The code
        // is still the HTTP status, so an empty 404 can lead to the progressive fallback. With no
        // response at all the code is 0.
        if (data.empty() || error || status == 401) {
            auto failure = resolutionError(domain, status,
                                           error ? error->localizedDescription() : std::string("Response data is nil, cannot resolve URL."));
            // The transport error goes with it, so the alert can tell a service that cannot be reached.
            if (error) {
                ValueDictionary info = failure->userInfo();
                info[NSUnderlyingErrorKey] = Value(error);
                failure = NSError::errorWithDomain(domain, status, info);
            }
            fail(failure);
            return;
        }
        if (status == 412) {
            // A PC's 412 is passed on as 413, so callers see a different code for the same answer
            // from a PC and from other sources.
            fail(resolutionError(domain, type == KZDeviceType_PC ? 413 : 412, bodyText(data)));
            return;
        }
        if (status == 406) {
            fail(resolutionError(domain, 406, bodyText(data)));
            return;
        }
        if (status == 503 || status == 404) {
            // The status is kept as the code because resolvePlaybackURL looks for exactly these
            // two when it decides on the fallback. A PC's body is replaced by a fixed text.
            fail(resolutionError(domain, status,
                                 type == KZDeviceType_PC ? std::string("URL unavailable") : bodyText(data)));
            return;
        }
        NSErrorPtr parseError;
        // From here on the body decides. An answer that is not JSON fails with the parser's domain
        // but the HTTP status as its code, so an HTML page sent with status 200 gives an error
        // with code 200.
        Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
        if (parseError) {
            fail(resolutionError(parseError->domain(), status, std::nullopt));
            return;
        }
        // Shared by two failures: an answer without a text under "url", and one whose URL is not
        // absolute http or https. The code is -1 because the HTTP status says nothing about
        // either.
        auto noResolvedURL = [&] {
            fail(resolutionError(KZMediaAPIClientErrorDomain, -1,
                                 "[KZHubService] No resolved url for key url in JSON " + answer.description() +
                                     " for media item #" + assetID));
        };
        const std::string* text = answer["url"].asString();
        if (!text) return noResolvedURL();
        std::string resolved = *text;
        int headerSize = 0;
        const bool hub = type == KZDeviceType_PC || type == KZDeviceType_Mobile;
        // A hub's path is taken on the hub's own host; absolute URLs are kept as the peer gave them.
        if (hub && !resolved.empty() && resolved.front() == '/') {
            // With no known host the result has an empty host part and is refused by the check
            // below. A path from a cloud source is not completed here and is refused there too.
            resolved = "http://" + (device ? device->hostAndPort().value_or("") : std::string()) + resolved;
        }
        if (type == KZDeviceType_PC || (type == KZDeviceType_Mobile && text->rfind("http://", 0) != 0)) {
            headerSize = static_cast<int>(answer["header_size"].integerValue());
        }
        // The replacement has to come before parsing, since a raw space is not valid in a URL.
        NSURL resolvedURL = NSURL::URLWithString(replacingShareText(resolved));
        if (!resolvedURL || !isAbsoluteHTTPURL(resolvedURL)) return noResolvedURL();
        const Value& rotation = answer["rotation"];
        // JSON true and false are excluded explicitly, so they are not taken for a rotation of 1
        // or 0 degrees. Without a real number the orientation is 1.
        std::int64_t orientation = rotation.isNumber() && !rotation.isBool()
                                       ? KZMediaVideoOrientationFromClockwiseDegreeRotation(rotation.integerValue())
                                       : 1;
        completion(resolvedURL, answer["resume_offset"], headerSize, orientation, streamStateFromText(answer["status"].stringValue()),
                   nullptr);
    });
}

// Ends a streaming session. A PC takes the call under its transcode API, other sources under the
// normal API path. Unlike the resolve and delete requests, this one does not add the device
// headers.
void KZMediaAPIClient::stopSession(const std::string& sessionID, ErrorCompletion completion) {
    std::string path = "stopsession?sid=" + URLEncodedString(sessionID);
    auto device = hubDevice();
    NSURL url = device && device->type() == KZDeviceType_PC ? constructTranscodeAPIRequestURL(path)
                                                                           : constructAPIRequestURL(path);
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, kURLResolutionTimeout);
    hubRequest(request, dispatchQueue_, [url, completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                                          const NSErrorPtr& error, const NSData& data) {
        NSErrorPtr failure;
        const int status = response ? response->statusCode() : 0;
        // Only 200 counts as success. A transport error keeps its own code, while a refused
        // request uses the HTTP status.
        if (error || status != 200) {
            std::string text = error ? error->localizedDescription()
                                     : "Stop session failed " + url.absoluteString() + ". Response=" + bodyText(data);
            failure = resolutionError("", error ? error->code() : status, text);
        }
        // The result is handed over on the main queue, and the completion may be empty. The resume
        // and delete calls below do the same.
        DispatchQueue::main()->async([completion, failure] {
            if (completion) completion(failure);
        });
    });
}

// Stores the playback position and, if known, the time of last playback. Both are converted from
// seconds to whole milliseconds, so 12.5 becomes 12500.
void KZMediaAPIClient::putResumeOffset(const std::shared_ptr<KZMediaItem>& item, SuccessCompletion completion) {
    NSURL url = constructAPIRequestURL("media_info/" + URLEncodedString(item->persistentId().stringValue()));
    double position = item->valueForProperty(KZMediaItemPropertyLastPlayedPosition).doubleValue();
    ValueDictionary body{{"resume_offset", static_cast<long long>(position * 1000.0)}};
    const Value lastPlayed = item->valueForProperty(KZMediaItemPropertyLastPlayedDate);
    // An item without a last played date sends only the offset, so no made-up access time is sent.
    if (const NSDate* played = lastPlayed.asDate()) {
        body["access_date"] = static_cast<long long>(played->timeIntervalSince1970() * 1000.0);
    }
    putJSON(url, Value(body), "PUT", kURLResolutionTimeout, dispatchQueue_,
            [url, completion](const NSHTTPURLResponsePtr& response, const NSData&, const NSErrorPtr& error) {
                const int status = response ? response->statusCode() : 0;
                NSErrorPtr failure;
                // Only 200 and 204 mean the position was stored.
                if (error || (status != 200 && status != 204)) {
                    // The code here is the HTTP status even after a transport error, so it is 0
                    // when no response arrived.
                    failure = resolutionError("", status,
                                              error ? error->localizedDescription()
                                                    : "Put Resume offset failed - " + url.absoluteString());
                }
                DispatchQueue::main()->async([completion, failure] {
                    if (completion) completion(!failure, failure);
                });
            });
}

// Deletes the item at its source. Both 200 and 204 count as success. A 404 is an error, so
// deleting an item that is already gone is reported as a failure.
void KZMediaAPIClient::deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorCompletion completion) {
    NSURL url = constructAPIRequestURL("media_files/" + URLEncodedString(item->persistentId().stringValue()));
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, kURLResolutionTimeout);
    request.setHTTPMethod("DELETE");
    applyHeadersToRequest(request, hubDevice());
    hubRequest(request, dispatchQueue_, [completion](const NSURLRequest&, const NSHTTPURLResponsePtr& response,
                                                     const NSErrorPtr& error, const NSData& data) {
        const int status = response ? response->statusCode() : 0;
        NSErrorPtr failure;
        if (error || (status != 204 && status != 200)) {
            // Without a transport error the message is the body the server sent.
            failure = resolutionError("hubapi", status, error ? error->localizedDescription() : bodyText(data));
        }
        DispatchQueue::main()->async([completion, failure] {
            if (completion) completion(failure);
        });
    });
}

// The path is the collection under which deleteMediaItem addresses a single item by its ID.
NSURL KZMediaAPIClient::resolveUploadURL() const {
    return constructAPIRequestURL("media_files");
}
