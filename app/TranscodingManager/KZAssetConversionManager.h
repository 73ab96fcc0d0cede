#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZLifeSupportRoot.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "platform/foundation/value.h"

// The extra parameter naming the platform export presets in order of preference.
inline constexpr const char* KZAssetConversionExtraParameterExportPresetsAV = "ExportPresetsAV";

// Chooses the converter for a purpose and holds every conversion started through it until its
// completion, so that the conversions of a purpose can be cancelled at once. Callable from any thread.
class KZAssetConversionManager {
public:
    static KZAssetConversionManager& sharedManager();

    static bool canConvertForPurpose(KZAssetConverterPurpose purpose, int containerType);
    static bool canConvertForPurpose(KZAssetConverterPurpose purpose, int containerType, const NSURL* sourceURL);
    // A new, not started converter, or none: the export-session converter for purposes 0 and 1 with the
    // presets of the extra parameters, no limits and network optimisation on.
    static KZAssetConverterPtr assetConverterForPurpose(KZAssetConverterPurpose purpose, const NSURL& sourceURL,
                                                        bool includeVideo, bool includeAudio, const NSURL& outputURL,
                                                        int outputContainerType, const ValueDictionary& extraParams);
    static ValueDictionary extraParametersFromAVExportPresets(const std::vector<std::string>* presets);
    // The presets under the key when they are an array, else none.
    static std::vector<std::string> AVExportPresetsFromExtraParameters(const ValueDictionary* extraParams);

    KZAssetConversionManager();

    const std::shared_ptr<KZLifeSupportRoot>& converters() const { return converters_; }
    // Holds the converter from now until just after its completion block.
    void startConversionWithConverter(const KZAssetConverterPtr& converter, KZAssetConversionBlocks blocks);
    // Over a snapshot of the held converters; the block answers whether to go on.
    void enumerateConvertersUsingBlock(const std::function<bool(std::size_t index, const KZAssetConverterPtr&)>& block) const;
    void cancelConvertersUsingPredicateBlock(
        const std::function<bool(std::size_t index, const KZAssetConverterPtr&)>& predicate) const;
    void cancelAllConvertersWithPurpose(KZAssetConverterPurpose purpose) const;
    void cancelAllConverters() const;

private:
    std::shared_ptr<KZLifeSupportRoot> converters_;
};
