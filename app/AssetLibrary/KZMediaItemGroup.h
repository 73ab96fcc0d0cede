#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCollection.h"
#include "app/Device/KZDevice.h"

class KZMediaItemGroup;
using KZMediaItemGroupPtr = std::shared_ptr<KZMediaItemGroup>;

// A named collection of one device, possibly in a tree of groups: a playlist, a server folder, a cloud
// collection, a web-video channel, the bookmarks. Name, persistent id and parent change only while
// the group is editable.
class KZMediaItemGroup : public KZMediaItemCollection {
public:
    using KZMediaItemCollection::KZMediaItemCollection;
    static KZMediaItemGroupPtr mediaItemGroupWithMediaItems(std::vector<KZMediaItemPtr> items,
                                                            const ValueDictionary& properties);

    // The same values and items; no parent, children or child sort key.
    KZMediaEntityPtr copy() const override;

    bool editable() const;
    void setEditable(bool editable);
    std::optional<std::string> name() const;
    void setName(const std::string& name);
    Value persistentId() const override;
    void setPersistentId(const std::string& persistentId);
    std::optional<std::string> deviceId() const;
    // Looked up in the device registry on every call.
    KZDevicePtr device() const;
    std::optional<NSDate> lastModificationDate() const;
    void setLastModificationDate(const NSDate& date);
    void updateLastModificationDate();
    std::optional<NSDate> libraryInsertionDate() const;
    void setLibraryInsertionDate(const NSDate& date);

    virtual KZMediaItemGroupPtr parentGroup() const { return parentGroup_.lock(); }
    virtual void setParentGroup(const KZMediaItemGroupPtr& parent);
    virtual std::vector<KZMediaItemGroupPtr>& childGroups() { return childGroups_; }
    const std::string& childGroupSortKey() const { return childGroupSortKey_; }
    void setChildGroupSortKey(std::string key) { childGroupSortKey_ = std::move(key); }
    int childGroupSortOrder() const { return childGroupSortOrder_; }
    void setChildGroupSortOrder(int order) { childGroupSortOrder_ = order; }
    // Which properties changed in the library's last save; kept by the library.
    std::uint64_t changedProperties() const { return changedProperties_; }
    void setChangedProperties(std::uint64_t mask) { changedProperties_ = mask; }

    std::string description() const override;

private:
    std::string childGroupSortKey_;
    int childGroupSortOrder_ = 0;
    std::weak_ptr<KZMediaItemGroup> parentGroup_;
    std::vector<KZMediaItemGroupPtr> childGroups_;
    std::uint64_t changedProperties_ = 0;
};
