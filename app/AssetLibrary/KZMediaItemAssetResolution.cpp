/*
 * Turns a media item into a playable asset in stages that hand over from queue to queue. The
 * item's properties are snapshotted on the calling queue, the resolving device answers with a URL
 * and property overrides, and both sets are translated to asset metadata keys and merged. The
 * asset is then built on the global queue, has its values loaded first if the device type calls
 * for it, and is accepted only when its playback pipeline is known. Failures at each stage reach
 * the same handler as a result that carries an error and no asset.
 */
#include "app/AssetLibrary/KZMediaItemAssetResolution.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "platform/dispatch/queue.h"

namespace {

// Item property key to asset metadata key.
const std::vector<std::pair<const char*, const char*>>& assetKeyMap() {
    // Built once on first use and shared by reference afterwards. Item keys absent here never
    // reach the asset metadata; asset URL and last played position are among them, which is why
    // the resolution code reads those two from the device's answer itself.
    static const std::vector<std::pair<const char*, const char*>> map{
        {KZMediaItemPropertyMediaType, KZAssetMetadataKeyMediaType},
        {KZMediaItemPropertyTitle, KZAssetMetadataKeyTitle},
        {KZMediaItemPropertyArtist, KZAssetMetadataKeyArtist},
        {KZMediaItemPropertyComposer, KZAssetMetadataKeyComposer},
        {KZMediaItemPropertyAlbumTitle, KZAssetMetadataKeyAlbumTitle},
        {KZMediaItemPropertyAlbumArtist, KZAssetMetadataKeyAlbumArtist},
        {KZMediaItemPropertyAlbumTrackNumber, KZAssetMetadataKeyAlbumTrackNumber},
        {KZMediaItemPropertyDiscNumber, KZAssetMetadataKeyDiscNumber},
        {KZMediaItemPropertyIsCompilation, KZAssetMetadataKeyIsCompilation},
        {KZMediaItemPropertyReleaseDate, KZAssetMetadataKeyReleaseDate},
        {KZMediaItemPropertyGenre, KZAssetMetadataKeyGenre},
        {KZMediaItemPropertyPlaybackDuration, KZAssetMetadataKeyDuration},
        {KZMediaItemPropertyVideoWidth, KZAssetMetadataKeyVideoWidth},
        {KZMediaItemPropertyVideoHeight, KZAssetMetadataKeyVideoHeight},
        {KZMediaItemPropertyContainerFileType, KZAssetMetadataKeyContainerFileType},
        {KZMediaItemPropertyContainerBitRate, KZAssetMetadataKeyContainerBitRate},
        {KZMediaItemPropertyVideoCodecs, KZAssetMetadataKeyVideoCodec},
        {KZMediaItemPropertyVideoProfile, KZAssetMetadataKeyVideoProfile},
        {KZMediaItemPropertyVideoProfileLevel, KZAssetMetadataKeyVideoProfileLevel},
        {KZMediaItemPropertyVideoBFrameLevel, KZAssetMetadataKeyVideoBFrameLevel},
        {KZMediaItemPropertyVideoBitRate, KZAssetMetadataKeyVideoBitRate},
        {KZMediaItemPropertyVideoFrameRate, KZAssetMetadataKeyVideoFrameRate},
        {KZMediaItemPropertyAudioCodecs, KZAssetMetadataKeyAudioCodec},
        {KZMediaItemPropertyAudioProfile, KZAssetMetadataKeyAudioProfile},
        {KZMediaItemPropertyAudioProfileLevel, KZAssetMetadataKeyAudioProfileLevel},
        {KZMediaItemPropertyAudioBitRate, KZAssetMetadataKeyAudioBitRate},
        {KZMediaItemPropertyAudioChannelCount, KZAssetMetadataKeyAudioChannelCount},
        {KZMediaItemPropertyAudioSampleRate, KZAssetMetadataKeyAudioSampleRate},
        {KZMediaItemPropertyAudioSampleFormat, KZAssetMetadataKeyAudioSampleFormat},
    };
    return map;
}

// Leaves the asset null and the remaining fields at their defaults, so a failed result reports
// position 0 and bit rate -1 even if the device had answered with others.
KZPlayableAssetResolution failure(int deliveryType, NSErrorPtr error) {
    KZPlayableAssetResolution result;
    result.deliveryType = deliveryType;
    result.error = std::move(error);
    return result;
}

}  // namespace

// Translates through the key map and drops keys that have no entry there. With
// requireContainerType, a missing or zero container type empties the whole result, so a partly
// described item contributes no metadata at all.
ValueDictionary KZMutableAssetValuesFromMediaItemProperties(const ValueDictionary& properties, bool requireContainerType) {
    if (requireContainerType) {
        auto it = properties.find(KZMediaItemPropertyContainerFileType);
        if (it == properties.end() || it->second.integerValue() == 0) return {};
    }
    ValueDictionary values;
    for (const auto& [itemKey, assetKey] : assetKeyMap()) {
        auto it = properties.find(itemKey);
        // None values are skipped but null ones are kept, because the merge in
        // resolvePlayableAssetForMaxBitrate reads a null from the device as an order to remove the
        // key.
        if (it != properties.end() && !it->second.isNone()) values[assetKey] = it->second;
    }
    return values;
}

bool KZMediaItem::allowProbingForAssetURL(const NSURL&, const ValueDictionary&, const KZDevicePtr& device,
                                          const KZMediaItemPtr&) {
    return device && (device->type() & KZDeviceType_Ruzizo) != 0;
}

bool KZMediaItem::shouldLoadValuesForAsset(const KZAsset& asset, const KZDevicePtr& device, const KZMediaItemPtr&) {
    if (!device || (device->type() & (KZDeviceType_Ruzizo | KZDeviceType_Web)) == 0) return false;
    // Every status other than loaded counts, a failed one included.
    return asset.statusOfValueForKey(KZAssetMetadataKeyContainerFileType, nullptr) != KZAssetValueStatusLoaded;
}

void KZMediaItem::resolvePlayableAssetForMaxBitrate(int maxBitrate, const NSObjectPtr& chromeCastDevice,
                                                    unsigned options, PlayableAssetHandler handler) {
    NSURL itemURL = assetURL();
    if (!itemURL) {
        handler(failure(0, posixError(ENOENT)));
        return;
    }
    KZDevicePtr device = resolvingDevice();
    if (!device) {
        // The item's device has left the registry: nobody can answer, so report it here and now.
        handler(failure(0, KZMediaPlayerController::unknownContentErrorForURL(itemURL)));
        return;
    }
    double itemPosition = lastPlayedPosition();
    // The item may only be read on this queue, so its properties are taken now for use on the device's.
    ValueDictionary itemProperties = properties();
    // Keeps the item alive until the last callback has run. It is null if no shared_ptr owns the
    // item.
    auto self = std::dynamic_pointer_cast<KZMediaItem>(weak_from_this().lock());

    device->resolvePlaybackURL(self, maxBitrate, chromeCastDevice, options,
        [self, device, itemURL, itemPosition, itemProperties = std::move(itemProperties), chromeCastDevice,
         handler = std::move(handler)](const KZResolvedPlayback& reply) {
            if (reply.error) {
                handler(failure(reply.deliveryType, reply.error));
                return;
            }
            // Static so that the reference below has something lasting to bind to when the answer
            // holds no dictionary. Otherwise that reference points into the reply, so whatever the
            // later asynchronous steps need is copied out before this callback returns.
            static const ValueDictionary noProperties;
            const ValueDictionary* answered = reply.properties.asDictionary();
            const ValueDictionary& deviceProperties = answered ? *answered : noProperties;

            // The two calls differ on purpose: the item's own values count only with a known
            // container type, while the device may answer with just the few keys it wants to
            // change.
            ValueDictionary metadata = KZMutableAssetValuesFromMediaItemProperties(itemProperties, true);
            // The device wins over the item. If the item has a title and a genre and the device
            // answers with a new title and a null genre, the metadata ends up with the new title
            // and no genre.
            for (const auto& [key, value] : KZMutableAssetValuesFromMediaItemProperties(deviceProperties, false)) {
                if (value.isNull()) {
                    metadata.erase(key);
                } else {
                    metadata[key] = value;
                }
            }
            // The conditional yields a temporary Value, which the const reference keeps alive to
            // the end of this callback.
            const Value& answeredURL = deviceProperties.count(KZMediaItemPropertyAssetURL)
                                           ? deviceProperties.at(KZMediaItemPropertyAssetURL) : Value();
            // An answer without a real URL value falls back to the item's own asset URL.
            NSURL url = answeredURL.isURL() ? *answeredURL.asURL() : itemURL;
            auto positionIt = deviceProperties.find(KZMediaItemPropertyLastPlayedPosition);
            // The device's position is in milliseconds and the item's is already in seconds: an
            // answer of 90500 becomes 90.5, while a missing or non-numeric one leaves itemPosition
            // as it was.
            double position = positionIt != deviceProperties.end() && positionIt->second.isNumber()
                                  ? positionIt->second.doubleValue() / 1000.0 : itemPosition;
            bool allowProbing = allowProbingForAssetURL(url, metadata, device, self);

            KZPlayableAssetResolution success;
            success.deliveryType = reply.deliveryType;
            success.position = position;
            success.bitRate = reply.bitRate;
            success.cloudStatus = reply.cloudStatus;
            success.videoOrientation = reply.videoOrientation;

            DispatchQueue::global()->async([self, device, itemURL, url, metadata, allowProbing, chromeCastDevice,
                                            success, handler] {
                KZAssetPtr asset = KZAsset::assetWithURL(url, metadata, allowProbing, chromeCastDevice);
                // Shared ending for both paths below, run either directly or as the completion of
                // the value loading. It captures by value because it can outlive this block.
                auto finish = [asset, itemURL, success, handler] {
                    NSErrorPtr error;
                    if (!asset) {
                        // Without an asset only the item's URL is left to report; the other branch
                        // names the asset's URL, which may be the one the device substituted.
                        error = KZMediaPlayerController::unknownContentErrorForURL(itemURL);
                    } else {
                        auto access = asset->assetContentAccess();
                        if (!access || access->playbackPipeline() == KZPlaybackPipelineUnknown) {
                            error = KZMediaPlayerController::unknownContentErrorForURL(asset->URL());
                        }
                    }
                    // Dispatched again because the loading completion may arrive on another queue;
                    // this way the handler's queue does not depend on which path was taken.
                    DispatchQueue::global()->async([asset, error, success, handler] {
                        if (error) {
                            handler(failure(success.deliveryType, error));
                            return;
                        }
                        // The captured result is const inside the lambda, so the asset is added to
                        // a copy.
                        KZPlayableAssetResolution result = success;
                        result.asset = asset;
                        handler(result);
                    });
                };
                // The null check must come first, since the asset is dereferenced for the call. A
                // null asset goes straight to finish, which turns it into the error.
                if (asset && shouldLoadValuesForAsset(*asset, device, self)) {
                    asset->loadValuesAsynchronouslyForKeys(std::nullopt, finish);
                } else {
                    finish();
                }
            });
        });
}
