/*
 * Checks how items sharing a global persistent id are grouped: where the merged entry lands, which
 * copies it holds, and when and how the result is then sorted. The fixture registers a local, a
 * cloud and a drive device, builds items on them and remembers a short name for each. shapeOf
 * turns a result back into those names, so most expectations cover membership and order together,
 * while a few compare the item pointers themselves.
 */
#include "app/AssetLibrary/KZMediaLibraryCDVirtualItems.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"

namespace {

using namespace media_test;
using Items = std::vector<KZMediaItemPtr>;

class KZMediaLibraryCDVirtualItemsTest : public testing::Test {
protected:
    // The device id, persistent id and asset URL are written over whatever the caller passed, so a
    // test's properties need only the values it sorts by. A null global id leaves the key out
    // altogether.
    KZMediaItemPtr item(const std::string& name, const std::string& deviceId, const Value& globalId,
                        ValueDictionary properties = {}) {
        properties[KZMediaItemPropertyDeviceID] = deviceId;
        properties[KZMediaItemPropertyPersistentID] = name;
        properties[KZMediaItemPropertyAssetURL] = NSURL::URLWithString("http://127.0.0.1/" + name);
        if (globalId) properties[KZMediaItemPropertyGlobalPersistentID] = globalId;
        auto made = KZMediaItem::mediaItemWithProperties(properties);
        names_[made.get()] = name;
        return made;
    }

    // "name" for an item, "[name name]" for a virtual item over those copies in device order.
    std::vector<std::string> shapeOf(const Items& items) {
        std::vector<std::string> shape;
        for (const KZMediaItemPtr& entry : items) {
            auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(entry);
            if (!merged) {
                shape.push_back(names_[entry.get()]);
                continue;
            }
            std::string text = "[";
            for (const KZMediaItemPtr& copy : merged->items()) text += (text.size() > 1 ? " " : "") + names_[copy.get()];
            shape.push_back(text + "]");
        }
        return shape;
    }

    static KZMediaQuery queryWithSort(const std::string& key, int order) {
        KZMediaQuery query;
        query.setItemSortingKey(key);
        query.setItemSortingOrder(order);
        return query;
    }

    // Keyed by raw pointer, which keeps no item alive: a test must hold its items until shapeOf
    // has run. An entry that did not come from item() would show up as an empty name.
    std::map<const KZMediaItem*, std::string> names_;
    // Must stay declared before the three devices, because members are initialised in declaration
    // order and each device's initialiser calls devices_.add.
    DeviceRegistration devices_;
    std::shared_ptr<ScriptedDevice> local_ = devices_.add(std::make_shared<ScriptedDevice>("vi.local", KZDeviceType_Local));
    std::shared_ptr<ScriptedDevice> cloud_ = devices_.add(std::make_shared<ScriptedDevice>("vi.cloud", KZDeviceType_Cloud));
    std::shared_ptr<ScriptedDevice> drive_ =
        devices_.add(std::make_shared<ScriptedDevice>("vi.drive", KZDeviceType_Ruzizo));
};

TEST_F(KZMediaLibraryCDVirtualItemsTest, CopiesOfOneGlobalIdMergeInTheFirstCopysPlace) {
    // Ids compare exactly: case and accents make different ids.
    auto a = item("a", "vi.cloud", "id-1");
    auto b = item("b", "vi.local", Value());
    auto c = item("c", "vi.local", "id-1");
    auto d = item("d", "vi.cloud", "ID-1");
    auto e = item("e", "vi.cloud", "é");
    auto f = item("f", "vi.drive", "e");
    auto g = item("g", "vi.local", "é");
    auto h = item("h", "vi.cloud", "");
    auto lone = item("lone", "vi.local", "id-2");
    // Augmentative copies: the caller appends them to the items as well.
    auto copyOfA = item("copyOfA", "vi.drive", "id-1");
    auto copyOfLone = item("copyOfLone", "vi.cloud", "id-2");
    auto noId = item("noId", "vi.cloud", Value());

    const Items items{a, b, c, d, e, f, g, h, lone, copyOfA};
    const Items result = KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
        items, {copyOfA, copyOfLone, noId}, queryWithSort("", KZMediaSortOrderNatural));
    // The ten inputs become seven entries. The id-1 copies merge at a's place, index 0; inside,
    // they stand by device, local c before cloud a before copyOfA on the drive. The "é" pair
    // stands where e was, although local g is named first. copyOfA is in both input lists yet
    // appears once.
    EXPECT_EQ(shapeOf(result), (std::vector<std::string>{"[c a copyOfA]", "b", "d", "[g e]", "f", "h", "lone"}));

    auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(result[0]);
    ASSERT_TRUE(merged);
    // The copies the query matched exclude the augmentative one.
    EXPECT_EQ(merged->itemsFromQuery(), (Items{a, c}));
    // A lone copy stays itself even with an augmentative copy of its id.
    EXPECT_EQ(result[6], lone);
}

// The track numbers show how missing values and ties are handled. The banana pair and untitled
// have none, so ascending puts them before 2, 3 and 9, and natural, which runs descending here,
// puts them after 9, 3 and 2. Both times the pair precedes untitled, because equal entries keep
// their input order.
TEST_F(KZMediaLibraryCDVirtualItemsTest, WithAVirtualItemTheResultIsSortedByTheQuerysItemSort) {
    struct Case {
        const char* name;
        std::string key;
        int order;
        std::vector<std::string> expected;
    };
    // Titles fold case and accents; the artist has no folded form and sorts in byte order.
    const Case cases[] = {
        {"folded titles ascending", KZMediaItemPropertyTitle, KZMediaSortOrderAscending,
         {"untitled", "apple", "[banana1 banana2]", "eclair", "elk"}},
        {"folded titles natural", KZMediaItemPropertyTitle, KZMediaSortOrderNatural,
         {"untitled", "apple", "[banana1 banana2]", "eclair", "elk"}},
        {"folded titles descending", KZMediaItemPropertyTitle, KZMediaSortOrderDescending,
         {"elk", "eclair", "[banana1 banana2]", "apple", "untitled"}},
        {"artists in byte order", KZMediaItemPropertyArtist, KZMediaSortOrderAscending,
         {"untitled", "[banana1 banana2]", "apple", "elk", "eclair"}},
        {"numbers natural: descending, none last", KZMediaItemPropertyAlbumTrackNumber, KZMediaSortOrderNatural,
         {"elk", "eclair", "apple", "[banana1 banana2]", "untitled"}},
        {"numbers ascending", KZMediaItemPropertyAlbumTrackNumber, KZMediaSortOrderAscending,
         {"[banana1 banana2]", "untitled", "apple", "eclair", "elk"}},
        {"a key that cannot sort keeps the order", "KZNoSuchKey", KZMediaSortOrderAscending,
         {"elk", "eclair", "[banana1 banana2]", "apple", "untitled"}},
    };
    // The banana copies share an id and make the virtual item without which nothing would be
    // sorted. In byte order "Banana" (0x42) precedes "apple" (0x61) and "elk" (0x65), and "Éclair"
    // (0xC3 in UTF-8) follows them; folded to "eclair" it sorts before "elk".
    const Items items{
        item("elk", "vi.local", Value(), {{KZMediaItemPropertyTitle, "elk"}, {KZMediaItemPropertyArtist, "elk"},
                                          {KZMediaItemPropertyAlbumTrackNumber, 9}}),
        item("eclair", "vi.local", Value(), {{KZMediaItemPropertyTitle, "Éclair"}, {KZMediaItemPropertyArtist, "Éclair"},
                                             {KZMediaItemPropertyAlbumTrackNumber, 3}}),
        item("banana1", "vi.local", "banana",
             {{KZMediaItemPropertyTitle, "Banana"}, {KZMediaItemPropertyArtist, "Banana"}}),
        item("apple", "vi.local", Value(), {{KZMediaItemPropertyTitle, "apple"}, {KZMediaItemPropertyArtist, "apple"},
                                            {KZMediaItemPropertyAlbumTrackNumber, 2}}),
        item("untitled", "vi.local", Value()),
        item("banana2", "vi.cloud", "banana",
             {{KZMediaItemPropertyTitle, "Banana"}, {KZMediaItemPropertyArtist, "Banana"}}),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOf(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                      items, {}, queryWithSort(c.key, c.order))),
                  c.expected);
    }
}

TEST_F(KZMediaLibraryCDVirtualItemsTest, TextsSharingALongPrefixSortByEveryByte) {
    // The artists share more than their first 16 bytes; one is exactly those 16 bytes, one has a byte
    // above ASCII among them.
    const std::string prefix = "A long shared prefix, ";
    auto artist = [&](const std::string& text) { return ValueDictionary{{KZMediaItemPropertyArtist, text}}; };
    const Items items{
        item("z", "vi.local", Value(), artist(prefix + "z")),
        item("first16", "vi.local", Value(), artist(prefix.substr(0, 16))),
        item("b1", "vi.local", "b", artist(prefix + "b")),
        item("accent", "vi.local", Value(), artist("A long \xC3\xA9")),
        item("a", "vi.local", Value(), artist(prefix + "a")),
        item("b2", "vi.cloud", "b", artist(prefix + "b")),
    };
    // first16 is a prefix of the a, b and z texts, so it precedes them, and those differ only in
    // their 23rd byte; a comparison that stopped after 16 bytes would leave z in front of a. In
    // accent the eighth byte is 0xC3 against 's' (0x73) in the long texts, which puts it last;
    // compared as signed chars it would come first.
    EXPECT_EQ(shapeOf(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                  items, {}, queryWithSort(KZMediaItemPropertyArtist, KZMediaSortOrderAscending))),
              (std::vector<std::string>{"first16", "a", "[b1 b2]", "z", "accent"}));
    EXPECT_EQ(shapeOf(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                  items, {}, queryWithSort(KZMediaItemPropertyArtist, KZMediaSortOrderDescending))),
              (std::vector<std::string>{"accent", "z", "[b1 b2]", "a", "first16"}));
}

TEST_F(KZMediaLibraryCDVirtualItemsTest, VirtualItemsSortAmongEqualTitlesByTheirPlace) {
    // The other items come sorted; the virtual items take their place among equal titles by the
    // place of their first copy, in either order.
    auto titled = [](const char* title) { return ValueDictionary{{KZMediaItemPropertyTitle, title}}; };
    // The first copy of v is at index 1, between a1 and a2, and their titles all fold to "b", so
    // only the place can order them. The w pair starts after c and has to move to the front.
    const Items items{
        item("a1", "vi.local", Value(), titled("B")), item("v1", "vi.local", "v", titled("b")),
        item("a2", "vi.local", Value(), titled("b")), item("c", "vi.local", Value(), titled("c")),
        item("w1", "vi.local", "w", titled("A")),     item("v2", "vi.cloud", "v", titled("b")),
        item("w2", "vi.cloud", "w", titled("a")),
    };
    EXPECT_EQ(shapeOf(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                  items, {}, queryWithSort(KZMediaItemPropertyTitle, KZMediaSortOrderAscending))),
              (std::vector<std::string>{"[w1 w2]", "a1", "[v1 v2]", "a2", "c"}));
    // The single items now come in descending title order, with v1 still between a1 and a2.
    // Descending does not reverse ties: a1, the v pair and a2 come out in the same sequence as
    // before.
    const Items descending{items[3], items[0], items[1], items[2], items[4], items[5], items[6]};
    EXPECT_EQ(shapeOf(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
                  descending, {}, queryWithSort(KZMediaItemPropertyTitle, KZMediaSortOrderDescending))),
              (std::vector<std::string>{"c", "a1", "[v1 v2]", "a2", "[w1 w2]"}));
}

// The two ids differ and the third item has none, so no virtual item is made and the title sort
// does not run; it would have given none, a, b.
TEST_F(KZMediaLibraryCDVirtualItemsTest, WithoutAVirtualItemTheOrderIsKept) {
    const Items items{item("b", "vi.local", "id-b", {{KZMediaItemPropertyTitle, "b"}}),
                      item("a", "vi.local", "id-a", {{KZMediaItemPropertyTitle, "a"}}),
                      item("none", "vi.cloud", Value(), {{KZMediaItemPropertyTitle, "0"}})};
    const Items result = KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems(
        items, {}, queryWithSort(KZMediaItemPropertyTitle, KZMediaSortOrderAscending));
    // Compares shared pointers, so each entry must be the very item passed in, not an equal one
    // built anew.
    EXPECT_EQ(result, items);
    EXPECT_TRUE(KZMediaLibraryCDVirtualItems::virtualItemsWithCommonGlobalPersistentIdFromItems({}, {}, KZMediaQuery())
                    .empty());
}

}  // namespace
