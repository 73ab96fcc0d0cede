/*
 * Holds a list of media items and derives from it a representative item, a combined media type
 * mask, a sorted order and log text. A representative comes either from a copy of an item the
 * caller supplies or from comparing the items key by key. The derived data is not refreshed on its
 * own: replacing the list through setCachedItems drops the representative, while sorting leaves it
 * as it was. Most methods reach the list through the virtual items() and mutableItems(), so a
 * subclass can fill the list on first use.
 */
#include "app/AssetLibrary/KZMediaItemCollection.h"

#include <cstdio>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

// The keys a representative item takes when every item has the same value.
const char* const kSharedKeys[] = {
    KZMediaItemPropertyMediaType,          KZMediaItemPropertyAlbumTitle,
    KZMediaItemPropertyAlbumPersistentID,  KZMediaItemPropertyArtist,
    KZMediaItemPropertyArtistPersistentID, KZMediaItemPropertyAlbumArtist,
    KZMediaItemPropertyAlbumArtistPersistentID, KZMediaItemPropertyGenre,
    KZMediaItemPropertyGenrePersistentID,  KZMediaItemPropertyComposer,
    KZMediaItemPropertyComposerPersistentID, KZMediaItemPropertyAlbumTrackCount,
    KZMediaItemPropertyDiscNumber,         KZMediaItemPropertyDiscCount,
    KZMediaItemPropertyIsCompilation,      KZMediaItemPropertyReleaseDate,
    KZMediaItemPropertyDeviceID,           KZMediaItemPropertyPodcastTitle,
    KZMediaItemPropertyPodcastPersistentID, KZMediaItemPropertyLocalFileLocation,
    KZMediaItemPropertyLocalFileOrigin,
};

std::string addressText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace

KZMediaItemCollection::KZMediaItemCollection(std::vector<KZMediaItemPtr> items, const ValueDictionary& properties,
                                             const KZMediaItemPtr& representativeItem)
    : KZMediaEntity(properties), items_(std::move(items)) {
    // The supplied item is copied, so later changes to the collection's representative do not
    // reach the caller's object. Without one, the comparison must run on items_, because the items
    // parameter has already been moved from.
    if (representativeItem) {
        representativeItem_ = std::dynamic_pointer_cast<KZMediaItem>(representativeItem->copy());
    } else {
        representativeItem_ = representativeItemFromItems(items_);
    }
}

std::shared_ptr<KZMediaItemCollection> KZMediaItemCollection::mediaItemCollectionWithItems(
    std::vector<KZMediaItemPtr> items, const ValueDictionary& properties, const KZMediaItemPtr& representativeItem) {
    return std::make_shared<KZMediaItemCollection>(std::move(items), properties, representativeItem);
}

// Constructing with an empty list yields no representative, and setCachedItems then brings in the
// items without making one. The vector is new but its pointers are shared, so both collections
// refer to the same item objects.
KZMediaEntityPtr KZMediaItemCollection::copy() const {
    auto collection = std::make_shared<KZMediaItemCollection>(std::vector<KZMediaItemPtr>{}, properties());
    collection->setCachedItems(items());
    return collection;
}

void KZMediaItemCollection::setCachedItems(std::vector<KZMediaItemPtr> items) {
    items_ = std::move(items);
    representativeItem_.reset();
}

// Media types are bit masks combined with OR: items of 0x1 and 0x100 give 0x101, and an empty list
// gives 0.
std::int64_t KZMediaItemCollection::mediaTypesFromItems(const std::vector<KZMediaItemPtr>& items) {
    std::int64_t types = 0;
    for (const auto& item : items) types |= item->valueForProperty(KZMediaItemPropertyMediaType).integerValue();
    return types;
}

void KZMediaItemCollection::sortItems() {
    // The reference lets the sorted result replace the collection's own list, and the virtual call
    // lets a subclass load its items before they are sorted.
    auto& items = mutableItems();
    if (items.empty()) return;
    items = KZMediaLibrary::sortedEntityArrayFromEntities(items, itemSortKey_, itemSortOrder_);
}

KZMediaItemPtr KZMediaItemCollection::representativeItemFromItems(const std::vector<KZMediaItemPtr>& items) {
    if (items.empty()) return nullptr;
    ValueDictionary shared;
    for (const char* key : kSharedKeys) {
        Value first = items[0]->valueForProperty(key);
        // A key the first item lacks cannot be shared by all, so the other items need not be
        // asked.
        if (!first) continue;
        bool same = true;
        for (std::size_t i = 1; i < items.size() && same; ++i) same = items[i]->valueForProperty(key) == first;
        if (same) shared[key] = first;
    }
    // Artwork need not be shared: the first item that has a URL supplies it, so the order of the
    // items decides which picture is shown.
    for (const auto& item : items) {
        Value artwork = item->valueForProperty(KZMediaItemPropertyArtworkURL);
        if (artwork) {
            shared[KZMediaItemPropertyArtworkURL] = artwork;
            break;
        }
    }
    return std::make_shared<KZMediaItem>(shared);
}

std::vector<KZMediaItemPtr> KZMediaItemCollection::representativeItems(std::size_t maximumCount) const {
    std::vector<KZMediaItemPtr> remaining = items();
    std::vector<KZMediaItemPtr> result;
    // With two items and a maximum of 3 this makes 2 passes: the first describes both items, the
    // second only the last one. Dropping the front item after each pass works on a local copy, so
    // the collection keeps its list.
    std::size_t passes = std::min(maximumCount, remaining.size());
    for (std::size_t pass = 0; pass < passes; ++pass) {
        KZMediaItemPtr representative = representativeItemFromItems(remaining);
        if (!representative) break;
        result.push_back(std::move(representative));
        remaining.erase(remaining.begin());
    }
    return result;
}

std::string KZMediaItemCollection::itemsDescription() const {
    std::string text = "(";
    for (std::size_t i = 0; i < items().size(); ++i) {
        if (i) text += ", ";
        text += items()[i]->description();
    }
    return text + ")";
}

std::string KZMediaItemCollection::description() const {
    KZMediaItemPtr representative = representativeItem();
    return "KZMediaItemCollection[" + addressText(this) + "] numItems=" + std::to_string(count()) +
           " representativeItem properties=" +
           (representative ? Value(representative->properties()).description() : std::string("(null)")) +
           "items=" + itemsDescription();
}
