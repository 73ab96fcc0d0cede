/*
 * Answers for one group's properties and walks the asset list given at construction; the filter
 * hides or shows that list as a whole when it is counted or enumerated.
 */
#include "platform/device/al_assets_group.h"

ALAssetsGroup::ALAssetsGroup(std::string name, ALAssetsGroupType type, std::string persistentID,
                             std::vector<ALAssetPtr> assets)
    : name_(std::move(name)), type_(type), persistentID_(std::move(persistentID)), assets_(std::move(assets)) {}

Value ALAssetsGroup::valueForProperty(const std::string& property) const {
    if (property == ALAssetsGroupPropertyName) return Value(name_);
    if (property == ALAssetsGroupPropertyType) return Value(type_);
    if (property == ALAssetsGroupPropertyPersistentID) return Value(persistentID_);
    return Value();
}

long ALAssetsGroup::numberOfAssets() const {
    return filter_.showsVideos() ? static_cast<long>(assets_.size()) : 0;
}

void ALAssetsGroup::enumerateAssetsUsingBlock(const EnumerationBlock& block) const {
    if (!block) return;
    bool stop = false;
    if (filter_.showsVideos()) {
        for (std::size_t index = 0; index < assets_.size(); ++index) {
            block(assets_[index], index, &stop);
            if (stop) return;
        }
    }
    // Also reached when the list is empty or the filter hides videos, so a caller waiting for the
    // end call still gets it.
    block(nullptr, ALAssetsGroupEnumerationEndIndex, &stop);
}
