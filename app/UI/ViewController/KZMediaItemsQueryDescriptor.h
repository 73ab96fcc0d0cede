#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/Device/KZDevice.h"
#include "platform/foundation/ns_object.h"

// How a grid sorts: items by a property key and order, collections by a group key and order. A new one
// lists the newest additions first.
class KZMediaItemsQuerySortDescriptor : public NSObject {
public:
    KZMediaItemsQuerySortDescriptor();

    const std::string& itemSortKey() const { return itemSortKey_; }
    void setItemSortKey(std::string key) { itemSortKey_ = std::move(key); }
    int itemSortingOrder() const { return itemSortingOrder_; }
    void setItemSortingOrder(int order) { itemSortingOrder_ = order; }
    const std::string& collectionSortKey() const { return collectionSortKey_; }
    void setCollectionSortKey(std::string key) { collectionSortKey_ = std::move(key); }
    // Spelled as the grid and options screens know it.
    int collecitionSortingOrder() const { return collecitionSortingOrder_; }
    void setCollecitionSortingOrder(int order) { collecitionSortingOrder_ = order; }

private:
    std::string itemSortKey_;
    int itemSortingOrder_;
    std::string collectionSortKey_;
    int collecitionSortingOrder_;
};

using KZMediaItemsQuerySortDescriptorPtr = std::shared_ptr<KZMediaItemsQuerySortDescriptor>;

// What a content grid shows: the devices (a type mask or one device), media type and file location,
// items or collections, an open collection or a named group, predicates, a limit and the sort. Shared
// by reference between the grid, its sections and the options screen; never copied.
class KZMediaItemsQueryDescriptor : public NSObject {
public:
    KZMediaItemsQueryDescriptor();

    unsigned deviceType() const { return deviceType_; }
    void setDeviceType(unsigned type) { deviceType_ = type; }
    std::int64_t mediaType() const { return mediaType_; }
    void setMediaType(std::int64_t type) { mediaType_ = type; }
    std::int64_t mediaFileLocation() const { return mediaFileLocation_; }
    void setMediaFileLocation(std::int64_t location) { mediaFileLocation_ = location; }
    const KZDevicePtr& device() const { return device_; }
    void setDevice(KZDevicePtr device) { device_ = std::move(device); }
    unsigned maxItems() const { return maxItems_; }
    void setMaxItems(unsigned limit) { maxItems_ = limit; }
    const std::optional<std::string>& groupName() const { return groupName_; }
    void setGroupName(std::optional<std::string> name) { groupName_ = std::move(name); }
    int queryType() const { return queryType_; }
    void setQueryType(int type) { queryType_ = type; }
    bool autoVirtualize() const { return autoVirtualize_; }
    void setAutoVirtualize(bool value) { autoVirtualize_ = value; }
    const std::optional<KZMediaPropertyPredicates>& postVirtualizationFilters() const { return postVirtualizationFilters_; }
    void setPostVirtualizationFilters(std::optional<KZMediaPropertyPredicates> filters) {
        postVirtualizationFilters_ = std::move(filters);
    }
    const std::optional<KZMediaPropertyPredicates>& predicates() const { return predicates_; }
    void setPredicates(std::optional<KZMediaPropertyPredicates> predicates) { predicates_ = std::move(predicates); }
    const KZMediaItemGroupPtr& group() const { return group_; }
    void setGroup(KZMediaItemGroupPtr group) { group_ = std::move(group); }
    const std::optional<std::vector<KZDevicePtr>>& includeTransferItemsToDevices() const {
        return includeTransferItemsToDevices_;
    }
    void setIncludeTransferItemsToDevices(std::optional<std::vector<KZDevicePtr>> devices) {
        includeTransferItemsToDevices_ = std::move(devices);
    }
    const KZMediaItemsQuerySortDescriptorPtr& sortDescriptor() const { return sortDescriptor_; }
    void setSortDescriptor(KZMediaItemsQuerySortDescriptorPtr descriptor) { sortDescriptor_ = std::move(descriptor); }

    // The keys a description lists, in order (not the group, not the sort).
    virtual std::vector<std::string> keyPaths() const;
    // The value of one of those keys as a description shows it; none for other keys.
    virtual std::optional<std::string> describedValueForKey(const std::string& key) const;
    std::string descriptionForKeyPaths() const;
    std::string description() const override { return descriptionForKeyPaths(); }
    // The class name the description starts with; subclasses answer their own.
    virtual std::string className() const { return "KZMediaItemsQueryDescriptor"; }

private:
    unsigned deviceType_;
    std::int64_t mediaType_ = 0;
    std::int64_t mediaFileLocation_ = 0;
    KZDevicePtr device_;
    unsigned maxItems_ = 0;
    std::optional<std::string> groupName_;
    int queryType_ = 0;
    bool autoVirtualize_ = true;
    std::optional<KZMediaPropertyPredicates> postVirtualizationFilters_;
    std::optional<KZMediaPropertyPredicates> predicates_;
    KZMediaItemGroupPtr group_;
    std::optional<std::vector<KZDevicePtr>> includeTransferItemsToDevices_;
    KZMediaItemsQuerySortDescriptorPtr sortDescriptor_;
};

using KZMediaItemsQueryDescriptorPtr = std::shared_ptr<KZMediaItemsQueryDescriptor>;
