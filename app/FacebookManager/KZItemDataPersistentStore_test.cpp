/*
 * Checks the store against real user defaults and a test media library: order of the records,
 * delivery only once, survival across a reopened store, and the move of records from a device and
 * persistent id to a global id. The fixture builds items and one-field records, and the tests
 * compare the names read back from those records.
 */
#include "app/FacebookManager/KZItemDataPersistentStore.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/action_test_world.h"

using namespace action_test;

namespace {

class ItemDataStoreTest : public ::testing::Test {
protected:
    KZMediaItemPtr item(const std::string& device, const std::string& pid, const std::string& gpid) {
        // Without a global id the property is left out altogether, which sends addData to its
        // fallback key.
        ValueDictionary properties{{KZMediaItemPropertyDeviceID, device}, {KZMediaItemPropertyPersistentID, pid}};
        if (!gpid.empty()) properties[KZMediaItemPropertyGlobalPersistentID] = gpid;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    static Value record(const std::string& name) { return Value(ValueDictionary{{"k_shareItemIdKey", name}}); }
    static std::vector<std::string> names(const ValueArray& records) {
        std::vector<std::string> found;
        for (const Value& entry : records) found.push_back(entry["k_shareItemIdKey"].stringValue());
        return found;
    }
    // Reads the pair list from the defaults and not from the store, so the tests see what was
    // really saved.
    Value pairs() const {
        return NSUserDefaults::standardUserDefaults()->dictionaryForKey("store.test")[KZItemDataPersistentStoreDeviceIDPersistentIDArrayKey];
    }

    // GoogleTest builds a new fixture for each test, so each one gets its own world.
    ActionTestWorld world{"item-data-store"};
};

TEST_F(ItemDataStoreTest, GlobalRecordsComeBackInOrderOnceAndSurviveReopening) {
    auto store = KZItemDataPersistentStore::initWithStorageKey("store.test");
    store->addData(record("a"), item("cloud", "1", "G1"));
    store->addData(record("b"), item("cloud", "1", "G1"));
    // Built after both adds, because a store loads its records only in its constructor.
    auto reopened = KZItemDataPersistentStore::initWithStorageKey("store.test");
    // Device and persistent id differ from those used for adding; only "G1" links the two, so the
    // global id alone must find the list.
    EXPECT_EQ(names(reopened->fetchAndRemoveDataForMediaItem(item("phone", "other", "G1"))), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(reopened->fetchAndRemoveDataForMediaItem(item("cloud", "1", "G1")).empty());
    EXPECT_TRUE(KZItemDataPersistentStore::initWithStorageKey("store.empty")->fetchAndRemoveDataForMediaItem(item("c", "1", "G1")).empty());
}

TEST_F(ItemDataStoreTest, RecordsOfALocalItemMoveToItsGlobalIdOnceTheLibraryCarriesIt) {
    auto store = KZItemDataPersistentStore::initWithStorageKey("store.test");
    auto localItem = item("phone", "7", "");
    store->addData(record("x"), localItem);
    store->addData(record("y"), localItem);
    store->addData(record("g"), item("cloud", "9", "G7"));
    // Two records were added for the phone item but its pair is kept once, and the item with a
    // global id adds no pair.
    ASSERT_EQ(pairs().count(), 1u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->dictionaryForKey("store.test")["phone-7"].isArray());

    // The library's copy of the phone item now carries G7.
    bool inserted = false;
    world.library->insertItemWithProperties({{KZMediaItemPropertyDeviceID, "phone"},
                                             {KZMediaItemPropertyPersistentID, "7"},
                                             {KZMediaItemPropertyGlobalPersistentID, "G7"},
                                             {KZMediaItemPropertyTitle, "Uploaded"}},
                                            [&](const KZMediaItemPtr&, const NSErrorPtr&) { inserted = true; });
    // The insert finishes asynchronously. A fetch before that would find no library item with G7
    // and would return "g" alone.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return inserted; }));
    // "g" was filed under G7 and comes first; "x" and "y" follow from the pair phone and 7, in the
    // order they were added.
    EXPECT_EQ(names(store->fetchAndRemoveDataForMediaItem(item("cloud", "9", "G7"))), (std::vector<std::string>{"g", "x", "y"}));
    EXPECT_EQ(pairs().count(), 0u);
}

TEST_F(ItemDataStoreTest, AnItemWithoutGlobalIdGetsOnlyItsOwnRecords) {
    auto store = KZItemDataPersistentStore::initWithStorageKey("store.test");
    store->addData(record("mine"), item("phone", "1", ""));
    store->addData(record("theirs"), item("phone", "2", ""));
    bool inserted = false;
    // The library holds item 2 without a global id, so a pair search made for item 1 with an empty
    // id could pick up "theirs".
    world.library->insertItemWithProperties({{KZMediaItemPropertyDeviceID, "phone"}, {KZMediaItemPropertyPersistentID, "2"}},
                                            [&](const KZMediaItemPtr&, const NSErrorPtr&) { inserted = true; });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return inserted; }));
    EXPECT_EQ(names(store->fetchAndRemoveDataForMediaItem(item("phone", "1", ""))), std::vector<std::string>{"mine"});
    EXPECT_EQ(names(store->fetchAndRemoveDataForMediaItem(item("phone", "2", ""))), std::vector<std::string>{"theirs"});
    // Each fetch removed its own pair, so the list is gone from the defaults.
    EXPECT_EQ(pairs().count(), 0u);
}

}  // namespace
