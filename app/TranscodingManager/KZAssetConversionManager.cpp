/*
 * Creates export-session converters for the purposes it knows and keeps the ones it starts alive
 * until they complete. A caller asks for a converter, with its preset list packed into a
 * dictionary of extra parameters, and passes it back to be started. From then on a life support
 * root owns it, and a wrapped completion block takes it out again. Enumeration and the cancel
 * methods work on that root, so they reach just the converters started through this manager.
 */
#include "app/TranscodingManager/KZAssetConversionManager.h"

#include "app/TranscodingManager/KZAVAssetExportSessionConverter.h"

namespace {

// A purpose outside these two is refused whatever the container type, since the checks below ask
// this first.
bool conversionPurposeIsKnown(KZAssetConverterPurpose purpose) {
    return purpose == KZAssetConverterPurposeHubServer || purpose == KZAssetConverterPurposeChromeCast;
}

}  // namespace

KZAssetConversionManager& KZAssetConversionManager::sharedManager() {
    // Built on the first call; C++ makes that initialisation happen once even when threads race
    // for it.
    static KZAssetConversionManager manager;
    return manager;
}

KZAssetConversionManager::KZAssetConversionManager()
    : converters_(std::make_shared<KZLifeSupportRoot>("KZAssetConversionManager")) {}

bool KZAssetConversionManager::canConvertForPurpose(KZAssetConverterPurpose purpose, int containerType) {
    return conversionPurposeIsKnown(purpose) && KZAVAssetExportSessionConverter::canConvertToContainerType(containerType);
}

bool KZAssetConversionManager::canConvertForPurpose(KZAssetConverterPurpose purpose, int containerType,
                                                    const NSURL* sourceURL) {
    return conversionPurposeIsKnown(purpose) &&
           KZAVAssetExportSessionConverter::canConvertToContainerType(containerType, sourceURL);
}

KZAssetConverterPtr KZAssetConversionManager::assetConverterForPurpose(KZAssetConverterPurpose purpose,
                                                                       const NSURL& sourceURL, bool includeVideo,
                                                                       bool includeAudio, const NSURL& outputURL,
                                                                       int outputContainerType,
                                                                       const ValueDictionary& extraParams) {
    // The caller has to expect null here. startConversionWithConverter ignores a null converter
    // without calling a block, so no completion would report the refusal.
    if (!canConvertForPurpose(purpose, outputContainerType, &sourceURL)) return nullptr;
    // The zeros are the maximum duration and file size; the final true asks for network
    // optimisation.
    return std::make_shared<KZAVAssetExportSessionConverter>(purpose, sourceURL, includeVideo, includeAudio, outputURL,
                                                             outputContainerType,
                                                             AVExportPresetsFromExtraParameters(&extraParams), 0, 0, true);
}

// Null presets still produce the key, with an empty array. The order is kept, which matters
// because the converter takes the first preset the source supports.
ValueDictionary KZAssetConversionManager::extraParametersFromAVExportPresets(const std::vector<std::string>* presets) {
    ValueArray names;
    if (presets)
        for (const auto& preset : *presets) names.emplace_back(preset);
    return {{KZAssetConversionExtraParameterExportPresetsAV, Value(std::move(names))}};
}

// The reverse of the method above. A null dictionary, a missing key and a value that is not an
// array all give an empty list.
std::vector<std::string> KZAssetConversionManager::AVExportPresetsFromExtraParameters(const ValueDictionary* extraParams) {
    std::vector<std::string> presets;
    if (!extraParams) return presets;
    auto found = extraParams->find(KZAssetConversionExtraParameterExportPresetsAV);
    if (found == extraParams->end() || !found->second.isArray()) return presets;
    for (const auto& name : *found->second.asArray()) presets.push_back(name.stringValue());
    return presets;
}

void KZAssetConversionManager::startConversionWithConverter(const KZAssetConverterPtr& converter,
                                                           KZAssetConversionBlocks blocks) {
    if (!converter) return;
    // Added before the start: the completion runs on another queue and could otherwise try to
    // remove the converter before it was in the root.
    converters_->addObject(converter);
    // The client's completion runs before the removal, so the root still holds the converter
    // during that call. The root is captured weakly because it owns the converter, which stores
    // its blocks; a strong pointer would close an ownership cycle.
    blocks.completion = [clientCompletion = std::move(blocks.completion),
                         weakRoot = std::weak_ptr<KZLifeSupportRoot>(converters_)](const KZAssetConverterPtr& done) {
        if (clientCompletion) clientCompletion(done);
        if (auto root = weakRoot.lock()) root->removeObject(done);
    };
    converter->startConversion(std::move(blocks));
}

void KZAssetConversionManager::enumerateConvertersUsingBlock(
    const std::function<bool(std::size_t index, const KZAssetConverterPtr&)>& block) const {
    std::size_t index = 0;
    for (const auto& object : converters_->allObjects()) {
        auto converter = std::dynamic_pointer_cast<KZAssetConverter>(object);
        if (!converter) continue;
        // The index counts converters and not objects: with another object first in the root, the
        // first converter still gets 0. A false from the block ends the walk.
        if (!block(index++, converter)) return;
    }
}

void KZAssetConversionManager::cancelConvertersUsingPredicateBlock(
    const std::function<bool(std::size_t index, const KZAssetConverterPtr&)>& predicate) const {
    enumerateConvertersUsingBlock([&](std::size_t index, const KZAssetConverterPtr& converter) {
        if (predicate(index, converter)) converter->cancelConversion();
        // Continues whatever the predicate said, so one call can cancel several converters. They
        // leave the root later, through their completion.
        return true;
    });
}

void KZAssetConversionManager::cancelAllConvertersWithPurpose(KZAssetConverterPurpose purpose) const {
    cancelConvertersUsingPredicateBlock(
        [purpose](std::size_t, const KZAssetConverterPtr& converter) { return converter->purpose() == purpose; });
}

void KZAssetConversionManager::cancelAllConverters() const {
    cancelConvertersUsingPredicateBlock([](std::size_t, const KZAssetConverterPtr&) { return true; });
}
