#pragma once

#include "app/MediaPlayer/KZAsset.h"

// The asset the factory answers whenever a cast receiver is chosen: played on the receiver (pipeline 7).
// It reads no values of its own.
class KZChromeCastAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory; it never takes known values and never probes.
    static KZAssetClass assetClass();

    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;
};
