#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"

namespace {

// Bit n for each changed attribute of an updated object of the entity whose property (found through
// `propertyFor`) has an enumeration number n below `bitCount`.
template <class PropertyFor, class EnumerationFor>
std::uint64_t changedMask(const NSManagedObjectPtr& object, const char* entityName, int bitCount,
                          PropertyFor propertyFor, EnumerationFor enumerationFor) {
    const NSEntityDescriptionPtr entity = KZMediaLibraryCDUtils_ManagedObjectEntityDescription(object);
    if (!entity || entity->name() != entityName || !object->isUpdated()) return 0;
    std::uint64_t mask = 0;
    for (const std::string& attribute : object->changedKeys()) {
        const std::optional<std::string> key = propertyFor(attribute);
        if (!key) continue;
        const int n = enumerationFor(*key);
        if (n >= 0 && n < bitCount) mask |= std::uint64_t{1} << n;
    }
    return mask;
}

}  // namespace

std::uint64_t KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItem(const NSManagedObjectPtr& object) {
    return changedMask(object, "MediaItem", KZMediaItemPropertyEnumerationUnknown,
                       KZMediaItemCD::mediaItemPropertyForManagedObjectAttribute,
                       KZMediaLibraryPropertyEnumerations::mediaItemPropertyEnumerationForPropertyName);
}

std::uint64_t KZMediaLibraryCDUtils::propertiesChangedMaskForMediaItemGroup(const NSManagedObjectPtr& object) {
    return changedMask(object, "MediaGroup", KZMediaItemGroupPropertyEnumerationUnknown,
                       KZMediaItemGroupCD::mediaItemGroupPropertyForManagedObjectAttribute,
                       KZMediaLibraryPropertyEnumerations::mediaItemGroupPropertyEnumerationForPropertyName);
}
