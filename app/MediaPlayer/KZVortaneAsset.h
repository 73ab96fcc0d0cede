#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAsset.h"

// The asset of the framework's own containers (the Kaldor family and Windows Media), played by the
// framework player (pipeline 5). Its values come from the framework's metadata reader, whose codes are
// turned into the app's container, codec and media-type values.
class KZVortaneAsset : public KZAsset {
public:
    using KZAsset::KZAsset;

    // The class's record for the asset factory.
    static KZAssetClass assetClass();
    // YES when the known container type is one the framework takes apart.
    static bool canInitWithValues(const ValueDictionary& values);
    // Asks the reader for the metadata and waits for its answer, at most the probe deadline; past it the
    // extraction is cancelled and the load fails with POSIX 60 (timed out), as a probe that overruns.
    static std::optional<ValueDictionary> valuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                        NSErrorPtr* error);
    // The reader's answer as the app's values; none with the unrecognised-file error for a code outside the tables.
    static std::optional<ValueDictionary> valuesFromVortaneMetadata(const ValueDictionary& metadata, NSErrorPtr* error);
    static std::optional<std::int64_t> containerFileTypeFromVortaneContainerType(std::int64_t code);
    static std::optional<std::int64_t> videoCodecFromVortaneVideoCodec(std::int64_t code);
    static std::optional<std::int64_t> audioCodecFromVortaneAudioCodec(std::int64_t code);
    // POSIX 79, inappropriate file type or format.
    static NSErrorPtr unrecognizedFileError();
    // The reader's keys, in the order they are asked for.
    static const std::vector<std::string>& vortaneMetadataKeys();

    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override;

protected:
    std::optional<ValueDictionary> loadValuesFromURL(const NSURL& url, const std::optional<std::string>& extension,
                                                     NSErrorPtr* error) const override;
};
