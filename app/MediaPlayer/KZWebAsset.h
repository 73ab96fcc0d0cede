#pragma once

#include "app/MediaPlayer/KZAsset.h"

// The asset of a web-video page, played by the embedded web player (pipeline 6). Its values are known
// without reading anything: MP4 with H.264 video and AAC audio.
class KZWebAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory; it never takes known values and never probes.
    static KZAssetClass assetClass();
    static ValueDictionary webVideoValues();

    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;

protected:
    std::optional<ValueDictionary> loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                     NSErrorPtr* error) const override;
};
