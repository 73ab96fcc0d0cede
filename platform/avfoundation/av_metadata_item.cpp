/*
 * Gives typed access to an item's value and filters item lists by key.
 */
#include "platform/avfoundation/av_metadata_item.h"

#include "platform/avfoundation/av_metadata_keys.h"

std::string AVMetadataItem::stringValue() const {
    if (value_.isString() || value_.isNumber()) return value_.stringValue();
    return {};
}

Value AVMetadataItem::numberValue() const { return value_.isNumber() ? value_ : Value(); }

std::vector<AVMetadataItemPtr> AVMetadataItem::metadataItemsFromArrayWithKey(const std::vector<AVMetadataItemPtr>& items,
                                                                             const std::string& key,
                                                                             const std::string& keySpace) {
    std::vector<AVMetadataItemPtr> found;
    // Null entries are skipped and matches keep their order. The common key space compares
    // commonKey and ignores the item's own key space, so "title" finds both an ID3 "TIT2" and a
    // user data title.
    for (const auto& item : items)
        if (item && (keySpace == AVMetadataKeySpaceCommon ? item->commonKey() == key
                                                           : item->key() == key && (keySpace.empty() || item->keySpace() == keySpace)))
            found.push_back(item);
    return found;
}
