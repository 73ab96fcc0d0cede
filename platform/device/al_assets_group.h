#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/al_asset.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// Group types, as bits.
using ALAssetsGroupType = unsigned;
inline constexpr ALAssetsGroupType ALAssetsGroupAlbum = 1u << 1;
inline constexpr ALAssetsGroupType ALAssetsGroupSavedPhotos = 1u << 4;
inline constexpr ALAssetsGroupType ALAssetsGroupAll = 0xFFFFFFFFu;

inline const char* const ALAssetsGroupPropertyName = "ALAssetsGroupPropertyName";
inline const char* const ALAssetsGroupPropertyType = "ALAssetsGroupPropertyType";
inline const char* const ALAssetsGroupPropertyPersistentID = "ALAssetsGroupPropertyPersistentID";

// The index passed with the call that ends an enumeration.
inline constexpr std::size_t ALAssetsGroupEnumerationEndIndex = std::numeric_limits<std::size_t>::max();

// Which assets a group shows. The camera roll holds only videos.
class ALAssetsFilter {
public:
    static ALAssetsFilter allAssets() { return ALAssetsFilter(true); }
    static ALAssetsFilter allVideos() { return ALAssetsFilter(true); }
    static ALAssetsFilter allPhotos() { return ALAssetsFilter(false); }
    bool showsVideos() const { return videos_; }

private:
    explicit ALAssetsFilter(bool videos) : videos_(videos) {}
    bool videos_;
};

// A group of the camera roll: saved photos (every video of the folder) or an album (the videos of a
// sub-folder).
class ALAssetsGroup : public NSObject {
public:
    using EnumerationBlock = std::function<void(const ALAssetPtr& asset, std::size_t index, bool* stop)>;

    ALAssetsGroup(std::string name, ALAssetsGroupType type, std::string persistentID, std::vector<ALAssetPtr> assets);

    Value valueForProperty(const std::string& property) const;
    void setAssetsFilter(const ALAssetsFilter& filter) { filter_ = filter; }
    long numberOfAssets() const;
    // Calls the block with each asset the filter shows, in order, on the calling thread, then once
    // with no asset and the end index, unless the block stopped the enumeration.
    void enumerateAssetsUsingBlock(const EnumerationBlock& block) const;

private:
    std::string name_;
    ALAssetsGroupType type_;
    std::string persistentID_;
    std::vector<ALAssetPtr> assets_;
    ALAssetsFilter filter_ = ALAssetsFilter::allAssets();
};

using ALAssetsGroupPtr = std::shared_ptr<ALAssetsGroup>;
