/*
 * Sets up the default media query and turns a query into readable text. descriptionForKeyPaths()
 * walks keyPaths() and asks describedValueForKey() for each entry, so the key list and the chain
 * of comparisons have to be kept in step.
 */
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "platform/foundation/value.h"

// Items and collections have separate keys, both starting as library insertion date in descending
// order.
KZMediaItemsQuerySortDescriptor::KZMediaItemsQuerySortDescriptor()
    : itemSortKey_(KZMediaItemPropertyLibraryInsertionDate),
      itemSortingOrder_(KZMediaSortOrderDescending),
      collectionSortKey_(KZMediaItemGroupPropertyLibraryInsertionDate),
      collecitionSortingOrder_(KZMediaSortOrderDescending) {}

// Creates a sort descriptor for each query, so changing the sort of one does not affect another.
KZMediaItemsQueryDescriptor::KZMediaItemsQueryDescriptor()
    : deviceType_(KZDeviceType_Local), sortDescriptor_(std::make_shared<KZMediaItemsQuerySortDescriptor>()) {}

// The order here is the order of lines in the description.
std::vector<std::string> KZMediaItemsQueryDescriptor::keyPaths() const {
    return {"deviceType", "mediaType", "mediaFileLocation", "device", "maxItems", "groupName",
            "queryType", "autoVirtualize", "postVirtualizationFilters", "predicates", "includeTransferItemsToDevices"};
}

namespace {

// The text Foundation prints for nil.
const char* const kNullDescription = "(null)";

// Tells an unset list, "(null)", from an empty one, which prints as an empty array.
template <class Object>
std::string describeObjects(const std::optional<std::vector<std::shared_ptr<Object>>>& objects) {
    if (!objects) return kNullDescription;
    ValueArray values;
    for (const auto& object : *objects) values.push_back(Value(std::static_pointer_cast<NSObject>(object)));
    return Value(values).description();
}

}  // namespace

// An unset value still gives "(null)"; nullopt is kept for a key that is not known here.
std::optional<std::string> KZMediaItemsQueryDescriptor::describedValueForKey(const std::string& key) const {
    if (key == "deviceType") return std::to_string(deviceType_);
    if (key == "mediaType") return std::to_string(mediaType_);
    if (key == "mediaFileLocation") return std::to_string(mediaFileLocation_);
    if (key == "device") return device_ ? device_->description() : kNullDescription;
    if (key == "maxItems") return std::to_string(maxItems_);
    if (key == "groupName") return groupName_.value_or(kNullDescription);
    if (key == "queryType") return std::to_string(queryType_);
    if (key == "autoVirtualize") return autoVirtualize_ ? "1" : "0";
    if (key == "postVirtualizationFilters") return describeObjects(postVirtualizationFilters_);
    if (key == "predicates") return describeObjects(predicates_);
    if (key == "includeTransferItemsToDevices") return describeObjects(includeTransferItemsToDevices_);
    return std::nullopt;
}

// Writes one "key: value" line for each key, such as "autoVirtualize: 0", below the class name. A
// key without a branch above would show as "(null)".
std::string KZMediaItemsQueryDescriptor::descriptionForKeyPaths() const {
    std::string text = "\n\nClass name: " + className() + "\n";
    for (const auto& key : keyPaths()) text += key + ": " + describedValueForKey(key).value_or(kNullDescription) + "\n";
    return text;
}
