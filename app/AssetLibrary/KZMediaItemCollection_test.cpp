/*
 * Checks how collections and groups derive, copy, sort and describe their contents, using small
 * in-memory items built by collectionItem. The collection tests cover the representative item, the
 * media type mask, the cached list and sorting through KZMediaLibrary. The group tests cover the
 * editable gate, what a copy leaves behind and the wording for absent values. Items are mostly
 * compared by pointer, so these checks are about identity and order rather than equal contents.
 */
#include "app/AssetLibrary/KZMediaItemCollection.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

KZMediaItemPtr collectionItem(ValueDictionary properties) {
    return std::make_shared<KZMediaItem>(properties);
}

TEST(KZMediaItemCollection, RepresentativeTakesSharedValuesAndTheFirstArtwork) {
    auto song1 = collectionItem({{KZMediaItemPropertyMediaType, Value(1)},
                       {KZMediaItemPropertyAlbumTitle, Value("Album")},
                       {KZMediaItemPropertyAlbumPersistentID, Value("al1")},
                       {KZMediaItemPropertyArtist, Value("A")},
                       {KZMediaItemPropertyTitle, Value("one")}});
    auto song2 = collectionItem({{KZMediaItemPropertyMediaType, Value(1)},
                       {KZMediaItemPropertyAlbumTitle, Value("Album")},
                       {KZMediaItemPropertyAlbumPersistentID, Value("al1")},
                       {KZMediaItemPropertyArtist, Value("B")}});
    // The media type is given as 1.0 here and as 1 in the other songs, so the shared value below
    // also depends on an integer and a double of equal amount comparing equal. This song has no
    // artist and is the only one with artwork.
    auto song3 = collectionItem({{KZMediaItemPropertyMediaType, Value(1.0)},
                       {KZMediaItemPropertyAlbumTitle, Value("Album")},
                       {KZMediaItemPropertyAlbumPersistentID, Value("al1")},
                       {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString("http://x/3.png"))}});
    auto rep = KZMediaItemCollection::representativeItemFromItems({song1, song2, song3});
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->valueForProperty(KZMediaItemPropertyAlbumTitle), Value("Album"));
    EXPECT_EQ(rep->valueForProperty(KZMediaItemPropertyMediaType), Value(1));
    // The artists are "A", "B" and absent, so no shared value exists and the key stays unset. The
    // title is absent for another reason: it is not among the compared keys.
    EXPECT_TRUE(rep->valueForProperty(KZMediaItemPropertyArtist).isNone());
    EXPECT_EQ(rep->valueForProperty(KZMediaItemPropertyArtworkURL).stringValue(), "http://x/3.png");
    EXPECT_TRUE(rep->valueForProperty(KZMediaItemPropertyTitle).isNone());
    EXPECT_EQ(KZMediaItemCollection::representativeItemFromItems({}), nullptr);

    // With one item there is nothing to disagree with, so the artist that was dropped for three
    // songs is kept.
    auto single = KZMediaItemCollection::representativeItemFromItems({song1});
    EXPECT_EQ(single->valueForProperty(KZMediaItemPropertyArtist), Value("A"));
}

TEST(KZMediaItemCollection, RepresentativeItemsWalkTheRemainingItems) {
    auto a = collectionItem({{KZMediaItemPropertyArtist, Value("A")}});
    auto b = collectionItem({{KZMediaItemPropertyArtist, Value("B")}});
    auto collection = KZMediaItemCollection::mediaItemCollectionWithItems({a, b}, {});
    // Three are requested but only two items exist. The first result spans A and B and so has no
    // artist; the second spans B alone and has one.
    auto reps = collection->representativeItems(3);
    ASSERT_EQ(reps.size(), 2u);
    EXPECT_TRUE(reps[0]->valueForProperty(KZMediaItemPropertyArtist).isNone());
    EXPECT_EQ(reps[1]->valueForProperty(KZMediaItemPropertyArtist), Value("B"));
    EXPECT_TRUE(collection->representativeItems(0).empty());
}

TEST(KZMediaItemCollection, CachedItemsCopiesAndMediaTypes) {
    auto song = collectionItem({{KZMediaItemPropertyMediaType, Value(0x1)}});
    auto movie = collectionItem({{KZMediaItemPropertyMediaType, Value(0x100)}});
    auto collection = KZMediaItemCollection::mediaItemCollectionWithItems({song, movie}, {{"k", Value(1)}});
    EXPECT_TRUE(collection->representativeItem());
    // 0x1 | 0x100 is 0x101; adding up the types would give the same here, but not for two items of
    // the same type.
    EXPECT_EQ(collection->mediaTypes(), 0x101);
    EXPECT_EQ(KZMediaItemCollection::mediaTypesFromItems({}), 0);

    auto copy = std::dynamic_pointer_cast<KZMediaItemCollection>(collection->copy());
    ASSERT_TRUE(copy);
    // Comparing the vectors compares shared pointers, so this shows that the copy refers to the
    // very same items.
    EXPECT_EQ(copy->items(), collection->items());
    EXPECT_FALSE(copy->representativeItem());
    // Growing the copy's list to three must leave the source at two, which holds only if each
    // collection owns its vector.
    copy->mutableItems().push_back(song);
    EXPECT_EQ(collection->count(), 2u);
    EXPECT_EQ(copy->count(), 3u);

    collection->setCachedItems({movie});
    EXPECT_FALSE(collection->representativeItem());
    EXPECT_EQ(collection->count(), 1u);

    // The representative is supplied here and differs from the list on purpose: its type 0x100
    // comes from movie, although the collection holds only song. The pointer check shows it is a
    // copy of movie and not movie itself.
    auto given = KZMediaItemCollection::mediaItemCollectionWithItems({song}, {}, movie);
    ASSERT_TRUE(given->representativeItem());
    EXPECT_NE(given->representativeItem(), movie);
    EXPECT_EQ(given->representativeItem()->valueForProperty(KZMediaItemPropertyMediaType), Value(0x100));
}

TEST(KZMediaItemCollection, SortingPutsMissingValuesFirstAscendingAndLastDescending) {
    auto t = [](const char* title) { return collectionItem({{KZMediaItemPropertyTitle, Value(title)}}); };
    auto none = collectionItem({});
    auto b = t("b"), a = t("a"), upper = t("B"), accented = t("\xC3\xA0");
    auto collection = KZMediaItemCollection::mediaItemCollectionWithItems({b, none, a, upper, accented}, {});
    collection->setItemSortKey(KZMediaItemPropertyTitle);
    collection->setItemSortOrder(KZMediaSortOrderAscending);
    collection->sortItems();
    // The first bytes are 0x42 for "B", 0x61 for "a", 0x62 for "b" and 0xC3 for the accented
    // letter, so capitals precede small letters and accented ones come last. The item without a
    // title precedes them all.
    EXPECT_EQ(collection->items(), (std::vector<KZMediaItemPtr>{none, upper, a, b, accented}));  // UTF-8 byte order
    collection->setItemSortOrder(KZMediaSortOrderDescending);
    collection->sortItems();
    // Descending is the exact reverse, which also moves the item without a title to the end.
    EXPECT_EQ(collection->items(), (std::vector<KZMediaItemPtr>{accented, b, a, upper, none}));

    auto n = [](int count) { return collectionItem({{KZMediaItemPropertyPlayCount, Value(count)}}); };
    // Two items share the count 1, so the result also shows that equal items keep their input
    // order.
    auto one = n(1), ten = n(10), alsoOne = n(1);
    auto natural = KZMediaLibrary::sortedEntityArrayFromEntities(std::vector<KZMediaItemPtr>{one, ten, alsoOne},
                                                                 KZMediaItemPropertyPlayCount, KZMediaSortOrderNatural);
    EXPECT_EQ(natural, (std::vector<KZMediaItemPtr>{ten, one, alsoOne}));  // numbers: largest first, ties kept
    // Sorting by this key leaves the input order as it was, with no error and no items lost.
    auto unsortable = KZMediaLibrary::sortedEntityArrayFromEntities(std::vector<KZMediaItemPtr>{ten, one}, "artwork", 2);
    EXPECT_EQ(unsortable, (std::vector<KZMediaItemPtr>{ten, one}));
}

TEST(KZMediaItemGroup, EditableRulesAndCopies) {
    // No editable property is given, and its absence counts as not editable, so the three setters
    // that follow are ignored without an error.
    auto group = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, Value("Fixed")}});
    group->setName("Renamed");
    group->setPersistentId("p");
    // This local variable keeps the parent alive; the group itself refers to its parent only
    // weakly.
    auto parent = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {});
    group->setParentGroup(parent);
    EXPECT_EQ(group->name(), "Fixed");
    EXPECT_TRUE(group->persistentId().isNone());
    EXPECT_EQ(group->parentGroup(), nullptr);

    // Switching editing on is not itself gated, otherwise a group that starts out fixed could
    // never be changed.
    group->setEditable(true);
    group->setName("Renamed");
    group->setPersistentId("p");
    group->setParentGroup(parent);
    group->childGroups().push_back(parent);
    group->setChildGroupSortKey("name");
    EXPECT_EQ(group->name(), "Renamed");
    EXPECT_EQ(group->persistentId(), Value("p"));
    EXPECT_EQ(group->parentGroup(), parent);

    // Name and other properties travel with the copy, but its place in the tree does not: parent,
    // children and child sort key start out empty.
    auto copy = std::dynamic_pointer_cast<KZMediaItemGroup>(group->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Renamed");
    EXPECT_EQ(copy->parentGroup(), nullptr);
    EXPECT_TRUE(copy->childGroups().empty());
    EXPECT_TRUE(copy->childGroupSortKey().empty());
    // No device id was set, so the result is null without a registry lookup.
    EXPECT_EQ(group->device(), nullptr);
    group->updateLastModificationDate();
    EXPECT_TRUE(group->lastModificationDate());
}

TEST(KZMediaItemGroup, DescriptionsNameMissingValuesAsNull) {
    auto group = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {});
    std::string text = group->description();
    // The text before the closing bracket holds the object's address, which differs from run to
    // run, so the comparison starts at the bracket.
    EXPECT_EQ(text.substr(text.find(']')), "] persistentId = (null), name = (null), items = ()");
    group->setEditable(true);
    group->setPersistentId("p1");
    group->setName("Trip");
    text = group->description();
    EXPECT_EQ(text.substr(text.find(']')), "] persistentId = p1, name = Trip, items = ()");

    auto collection = KZMediaItemCollection::mediaItemCollectionWithItems({}, {});
    text = collection->description();
    EXPECT_EQ(text.rfind("KZMediaItemCollection[", 0), 0u);
    // An empty collection has no representative item, hence "(null)" in place of its properties.
    EXPECT_EQ(text.substr(text.find(']')), "] numItems=0 representativeItem properties=(null)items=()");
}

}  // namespace
