#include "app/MediaPlayer/KZVortaneAsset.h"

#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaSupport/KZAVMediaUtils.h"

KZAssetClass KZVortaneAsset::assetClass() {
    return {canInitWithValues,
            [](const NSURL&, const std::optional<std::string>&, NSErrorPtr*) -> std::optional<ValueDictionary> {
                return std::nullopt;
            },
            [](const NSURL& url, const std::optional<ValueDictionary>& values,
               const std::optional<std::string>& extension) -> KZAssetPtr {
                return std::make_shared<KZVortaneAsset>(url, values, extension);
            }};
}

bool KZVortaneAsset::canInitWithValues(const ValueDictionary& values) {
    auto found = values.find(KZAssetMetadataKeyContainerFileType);
    return found != values.end() && KZAVMediaUtils::canUseVortaneDemuxerForContainerType(found->second.integerValue());
}

std::shared_ptr<KZAssetContentAccess> KZVortaneAsset::assetContentAccess() const {
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineVortane, nullptr);
}
