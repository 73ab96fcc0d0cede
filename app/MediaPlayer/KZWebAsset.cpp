/*
 * Describes web video with fixed values, MP4 with H.264 and AAC, instead of reading them from the
 * URL, and hands it to the web playback pipeline. Loading therefore cannot fail and leaves the
 * error untouched.
 */
#include "app/MediaPlayer/KZWebAsset.h"

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"

KZAssetClass KZWebAsset::assetClass() {
    // The check on values refuses any input, so metadata alone does not select this class.
    return {[](const ValueDictionary&) { return false; }, nullptr,
            [](const NSURL& url, const std::optional<ValueDictionary>& values,
               const std::optional<std::string>& extension) -> KZAssetPtr {
                return std::make_shared<KZWebAsset>(url, values, extension);
            }};
}

ValueDictionary KZWebAsset::webVideoValues() {
    return {{KZAssetMetadataKeyContainerFileType, static_cast<std::int64_t>(KZContainerFileTypeMP4)},
            {KZAssetMetadataKeyVideoCodec, static_cast<std::int64_t>(KZVideoCodecH264)},
            {KZAssetMetadataKeyAudioCodec, static_cast<std::int64_t>(KZAudioCodecAAC)}};
}

std::shared_ptr<KZAssetContentAccess> KZWebAsset::assetContentAccess() const {
    // The access takes a non-const asset, hence the cast; the asset must already be held by a
    // shared_ptr.
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineWeb, nullptr);
}

std::optional<ValueDictionary> KZWebAsset::loadValuesFromURL(const NSURL&, const std::optional<std::string>&,
                                                             NSErrorPtr*) const {
    return webVideoValues();
}
