#pragma once

#include "app/MediaPlayer/KZAsset.h"

// The asset of the framework's own containers (the Kaldor family and Windows Media), played by the
// framework player (pipeline 5). Until the framework's metadata reader is reached from here, loading
// finds no values.
class KZVortaneAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory.
    static KZAssetClass assetClass();
    // YES when the known container type is one the framework takes apart.
    static bool canInitWithValues(const ValueDictionary& values);

    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;
};
