/*
 * Lets the base class resolve playback and, when the target is a Chromecast, turns the result into
 * a signed URL that the receiver can fetch from the other phone. The base call gets a wrapping
 * handler, which either passes its answer through untouched or builds a new one with a time stamp
 * and token added to the asset URL. Both are derived inside that callback, so they belong to one
 * resolve.
 */
#include "app/Device/KZMobileDevice.h"

#include <cmath>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZAuthHelper.h"

KZMobileDevice::KZMobileDevice(std::string serverURL, std::string name, std::string identifier, std::string model)
    : KZMediaServerDevice(std::move(serverURL), "", std::move(name), std::move(identifier), std::move(model),
                          KZDeviceType_Mobile) {}

std::shared_ptr<KZMobileDevice> KZMobileDevice::initWithServerURL(std::string serverURL, std::string name,
                                                                 std::string identifier, std::string model) {
    return make<KZMobileDevice>(std::move(serverURL), std::move(name), std::move(identifier), std::move(model));
}

// A null item gives false. The mask is tested for one bit, so an item that also carries other
// device types still qualifies.
bool KZMobileDevice::canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    return item && (item->deviceTypeMask() & KZDeviceType_Mobile) != 0;
}

void KZMobileDevice::resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                        const NSObjectPtr& chromeCastDevice, unsigned options, ResolvePlaybackHandler handler) {
    // Held weakly, so a pending resolve does not keep the device alive.
    std::weak_ptr<KZMobileDevice> weakSelf = std::static_pointer_cast<KZMobileDevice>(self());
    KZMediaServerDevice::resolvePlaybackURL(
        item, maxBitrate, chromeCastDevice, options, [weakSelf, chromeCastDevice, maxBitrate, handler](const KZResolvedPlayback& resolved) {
            auto device = weakSelf.lock();
            if (!handler) return;
            // Without a cast target, after an error, or once the device is gone, the caller gets
            // the base answer unchanged.
            if (!chromeCastDevice || resolved.error || !device) return handler(resolved);
            const ValueDictionary* values = resolved.properties.asDictionary();
            const Value asset = values ? resolved.properties[KZMediaItemPropertyAssetURL] : Value();
            // The asset property may hold a URL or its text; both are accepted.
            const NSURL url = asset.asURL() ? *asset.asURL() : NSURL::URLWithString(asset.stringValue());
            // The peer checks the stamp against its own clock.
            const double peerNow = device->deviceDate().value_or(NSDate::date()).timeIntervalSince1970();
            // Whole milliseconds, rounded down: 12.3456 s becomes "12345".
            const std::string timestamp = std::to_string(static_cast<long long>(std::floor(peerNow * 1000)));
            auto receiver = std::dynamic_pointer_cast<KZChromeDevice>(chromeCastDevice);
            // The token is made from the URL before any parameters are added, and from the same
            // stamp string that is sent as "ts"; the two must stay identical. A target that is not
            // a KZChromeDevice gives an empty address here.
            const std::string token = KZAuthHelper::generateAuthTokenParamForURL(
                url, receiver ? receiver->ipAddress() : std::string(), timestamp, device->identifier());
            const ValueDictionary parameters{{"ts", Value(timestamp)}, {"tk", Value(token)}};
            // An empty asset URL stays empty and so takes the error branch below.
            const NSURL castURL = url.absoluteString().empty() ? NSURL() : URLByAddingQueryParams(url, parameters);
            KZResolvedPlayback answer;
            answer.videoOrientation = resolved.videoOrientation;
            answer.cloudStatus = resolved.cloudStatus;
            if (castURL.absoluteString().empty()) {
                answer.deliveryType = 0;
                answer.bitRate = -1;
                answer.error = NSError::errorWithDomain(
                    "com.mirovo", -1,
                    {{NSLocalizedDescriptionKey, Value("Chromecast url is nil.  originalUrl=" + url.absoluteString() +
                                                      "  url=(null) params=" + Value(parameters).description())}});
                return handler(answer);
            }
            // Works on a copy because the resolved answer is const; the other properties are
            // carried over as they are.
            ValueDictionary copy = values ? *values : ValueDictionary{};
            copy[KZMediaItemPropertyAssetURL] = Value(castURL);
            answer.properties = Value(copy);
            answer.flag = resolved.flag;
            answer.deliveryType = resolved.deliveryType;
            // Reports the bitrate the caller asked for, not the one in the resolved answer.
            answer.bitRate = maxBitrate;
            handler(answer);
        });
}
