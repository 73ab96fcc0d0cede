/*
 * Builds assets played on a cast receiver: the class record's matcher accepts no values, and the
 * content access is bound to the ChromeCast pipeline.
 */
#include "app/MediaPlayer/KZChromeCastAsset.h"

KZAssetClass KZChromeCastAsset::assetClass() {
    return {[](const ValueDictionary&) { return false; }, nullptr,
            [](const NSURL& url, const std::optional<ValueDictionary>& values,
               const std::optional<std::string>& extension) -> KZAssetPtr {
                return std::make_shared<KZChromeCastAsset>(url, values, extension);
            }};
}

std::shared_ptr<KZAssetContentAccess> KZChromeCastAsset::assetContentAccess() const {
    // shared_from_this() needs an owning shared pointer, which the factory's make_shared gives.
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineChromeCast, nullptr);
}
