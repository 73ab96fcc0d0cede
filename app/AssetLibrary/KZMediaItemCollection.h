#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"

// An ordered list of items with properties of its own and a representative item that stands for the
// whole list (the album, artist and artwork the items share).
class KZMediaItemCollection : public KZMediaEntity {
public:
    // The representative is a copy of the given item, or, without one, made from the items.
    KZMediaItemCollection(std::vector<KZMediaItemPtr> items, const ValueDictionary& properties,
                          const KZMediaItemPtr& representativeItem = nullptr);
    static std::shared_ptr<KZMediaItemCollection> mediaItemCollectionWithItems(
        std::vector<KZMediaItemPtr> items, const ValueDictionary& properties,
        const KZMediaItemPtr& representativeItem = nullptr);

    // The same values and the same items in a new array; no representative, sort key or order.
    KZMediaEntityPtr copy() const override;

    virtual const std::vector<KZMediaItemPtr>& items() const { return items_; }
    virtual std::vector<KZMediaItemPtr>& mutableItems() { return items_; }
    void setMutableItems(std::vector<KZMediaItemPtr> items) { items_ = std::move(items); }
    // Replaces the items and drops the representative item.
    virtual void setCachedItems(std::vector<KZMediaItemPtr> items);
    std::size_t count() const { return items().size(); }
    std::int64_t mediaTypes() const { return mediaTypesFromItems(items()); }
    static std::int64_t mediaTypesFromItems(const std::vector<KZMediaItemPtr>& items);
    void sortItems();

    virtual KZMediaItemPtr representativeItem() const { return representativeItem_; }
    // A detached item holding the values all items share (21 keys) and the first artwork URL; null for
    // no items.
    static KZMediaItemPtr representativeItemFromItems(const std::vector<KZMediaItemPtr>& items);
    // Up to the count: the k-th describes the items from position k to the end.
    std::vector<KZMediaItemPtr> representativeItems(std::size_t maximumCount) const;

    const std::string& itemSortKey() const { return itemSortKey_; }
    void setItemSortKey(std::string key) { itemSortKey_ = std::move(key); }
    int itemSortOrder() const { return itemSortOrder_; }
    void setItemSortOrder(int order) { itemSortOrder_ = order; }

    std::string description() const override;

protected:
    // "(item, item, ...)" of the items' descriptions.
    std::string itemsDescription() const;

private:
    std::vector<KZMediaItemPtr> items_;
    KZMediaItemPtr representativeItem_;
    std::string itemSortKey_;
    int itemSortOrder_ = 0;
};

using KZMediaItemCollectionPtr = std::shared_ptr<KZMediaItemCollection>;
