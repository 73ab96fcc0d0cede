/*
 * Builds media copies on scripted devices, merges them into one virtual item and checks what that
 * item reads and writes. Each copy names its device by id. Most tests merge copies with
 * virtualMediaItemFromItems, then change a device state or a copy's value and read the same merged
 * item again. Merged answers depend on the device states at the time of the read, so the order of
 * setState calls and expectations matters. Ranking tables choose which copy speaks for a property,
 * while play counts, group lists and flags combine several copies.
 */
#include "app/AssetLibrary/KZMediaItemVirtual.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"

namespace {

using namespace media_test;

NSDate at(double seconds) { return NSDate::dateWithTimeIntervalSince1970(seconds); }

class KZMediaItemVirtualTest : public ::testing::Test {
protected:
    // The dictionary is taken by value, so the caller's stays unchanged, and the device id is
    // written last, so it replaces one passed in. The asset URL is on by default because a local
    // copy without one gives no ordinary values.
    KZMediaItemPtr copyOn(const std::string& deviceId, ValueDictionary properties, bool withAssetURL = true) {
        properties[KZMediaItemPropertyDeviceID] = deviceId;
        // The path ends in the device id, so copies on different devices have different asset URLs
        // and a merged URL shows which copy it came from.
        if (withAssetURL) properties[KZMediaItemPropertyAssetURL] = NSURL::URLWithString("http://127.0.0.1/" + deviceId);
        return KZMediaItem::mediaItemWithProperties(properties);
    }

    // Must stay above the devices: members are initialised in declaration order, and the
    // initialisers below call add on it.
    DeviceRegistration devices;
    // No state is passed to add here, and tests read from such copies without calling setState
    // first, so a device added this way counts as connected.
    std::shared_ptr<ScriptedDevice> local = devices.add(std::make_shared<ScriptedDevice>("v.local", KZDeviceType_Local));
    std::shared_ptr<ScriptedDevice> cloud = devices.add(std::make_shared<ScriptedDevice>("v.cloud", KZDeviceType_Cloud));
    std::shared_ptr<ScriptedDevice> desktop =
        devices.add(std::make_shared<ScriptedDevice>("v.desktop", KZDeviceType_PC));
    std::shared_ptr<ScriptedDevice> drive = devices.add(std::make_shared<ScriptedDevice>("v.drive", KZDeviceType_Ruzizo));
};

// Two rankings apply at once. By device the phone ranks 0 and the cloud 1, which decides the
// album; for title and file size the cloud ranks 0 and the phone 1.
TEST_F(KZMediaItemVirtualTest, LocalCopyGivesOrdinaryValuesWhileTitleAndSizeComeFromTheCloud) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyTitle, "phone title"},
                                      {KZMediaItemPropertyAlbumTitle, "phone album"},
                                      {KZMediaItemPropertyAssetFileSize, 100}});
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyTitle, "cloud title"},
                                      {KZMediaItemPropertyAlbumTitle, "cloud album"},
                                      {KZMediaItemPropertyAssetFileSize, 200},
                                      {KZMediaItemPropertyShareState, 1}});
    // The cloud copy is passed first on purpose: items() still starts with the phone's, so the
    // order comes from the ranking and not from the argument.
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({inCloud, onPhone}, {});
    EXPECT_TRUE(item->isVirtual());
    EXPECT_EQ(item->items()[0], onPhone);
    EXPECT_EQ(item->album(), "phone album");
    EXPECT_EQ(item->title(), "cloud title");
    EXPECT_EQ(item->assetFileSize(), 200u);

    // A cloud copy shared with the user ranks after the phone's for the title.
    inCloud->setValue(4, KZMediaItemPropertyShareState);
    EXPECT_EQ(item->title(), "phone title");
    // The phone's copy holds no share state, so the cloud copy's 4 comes through.
    EXPECT_EQ(item->shareState(), 4);

    // Without an asset URL the phone's copy gives nothing ordinary.
    onPhone->setValue(Value(), KZMediaItemPropertyAssetURL);
    EXPECT_EQ(item->album(), "cloud album");
}

// With no copy connected, title and artwork still fall back to offline copies, while ordinary
// values such as album and media type read as missing.
TEST_F(KZMediaItemVirtualTest, OfflineOnlyItemsStillShowTitleAndArtwork) {
    NSURL art = NSURL::URLWithString("http://127.0.0.1/art.jpg");
    auto onDesktop = copyOn("v.desktop", {{KZMediaItemPropertyTitle, "desktop"},
                                          {KZMediaItemPropertyAlbumTitle, "album"},
                                          {KZMediaItemPropertyMediaType, 0x100},
                                          {KZMediaItemPropertyArtworkURL, art},
                                          {KZMediaItemPropertyPlayCount, 3},
                                          {KZMediaItemPropertyGroupNames, ValueArray{"a"}}});
    auto onDrive = copyOn("v.drive", {{KZMediaItemPropertyTitle, "drive"}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onDrive, onDesktop}, {});
    // Only the desktop copy holds an album. Reading it while both devices are connected shows that
    // the later nullopt is caused by the state change.
    EXPECT_EQ(item->album(), "album");

    // Reachable is not enough: a copy gives ordinary values only while its device is connected, so
    // Reachable and Disconnected both count as offline here.
    desktop->setState(KZDeviceState_Reachable);
    drive->setState(KZDeviceState_Disconnected);
    EXPECT_EQ(item->album(), std::nullopt);
    EXPECT_TRUE(item->valueForProperty(KZMediaItemPropertyMediaType).isNone());
    // Among offline copies the title ranking still decides: PC ranks 2 and Ruzizo 4, so the
    // desktop's title wins although the drive's copy was given first.
    EXPECT_EQ(item->title(), "desktop");
    EXPECT_EQ(item->artworkURL(), art);
    auto artwork = item->artwork();
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->URL(), art);
    // Combined values come out empty rather than missing: the sum over no connected copies is 0.0
    // and the group list is an empty array, although the desktop copy holds 3 and "a".
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyPlayCount), Value(0.0));
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyGroupNames), Value(ValueArray{}));
    EXPECT_EQ(item->deviceTypesContainingItem(), 0u);
    EXPECT_FALSE(KZMediaItem::isLocalItem(*item));

    // Once one copy is connected again, the offline copies no longer speak for the artwork.
    drive->setState(KZDeviceState_Connected);
    EXPECT_EQ(item->artworkURL(), NSURL());
    // A connected copy goes before every offline one, whatever the title rank. The drive's copy
    // has a title but no artwork URL, so the title changes hands and the artwork URL becomes null.
    EXPECT_EQ(item->title(), "drive");
    EXPECT_EQ(item->deviceTypesContainingItem(), static_cast<unsigned>(KZDeviceType_Ruzizo));
}

TEST_F(KZMediaItemVirtualTest, PlayCountReadsTheSumAndAWrittenCountReadsBack) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyPlayCount, 3}});
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyPlayCount, 4}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({inCloud, onPhone}, {});
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyPlayCount), Value(7.0));

    // The sum is 3 + 4 = 7 and 8 is written. The phone's copy absorbs the difference and goes from
    // 3 to 4, the cloud copy keeps its 4, and the sum reads back as 8.
    item->setPlayCount(item->playCount() + 1);
    EXPECT_EQ(item->playCount(), 8);
    EXPECT_EQ(onPhone->playCount(), 4);
    EXPECT_EQ(inCloud->playCount(), 4);

    // The cloud copy alone already counts 4, more than the 1 written. The phone's copy would need
    // 1 - 4 = -3, so it stops at 0.
    item->setPlayCount(1);
    EXPECT_EQ(onPhone->playCount(), 0);

    // A disconnected copy neither counts nor takes the write.
    local->setState(KZDeviceState_Disconnected);
    // With the phone offline the cloud copy is the only one counted, so it takes the whole 10 and
    // the merged count reads 10.
    item->setPlayCount(10);
    EXPECT_EQ(inCloud->playCount(), 10);
    EXPECT_EQ(onPhone->playCount(), 0);
    EXPECT_EQ(item->playCount(), 10);
}

TEST_F(KZMediaItemVirtualTest, WritesGoOnlyWhereTheRulesSay) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyTitle, "p"}});
    auto inCloud = copyOn("v.cloud", {});
    auto offline = copyOn("v.drive", {});
    // Set before the writes, because a write looks at the device states at that moment;
    // Unreachable keeps this copy out just as the other offline states do.
    drive->setState(KZDeviceState_Unreachable);
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onPhone, inCloud, offline}, {});

    // Last played date and position go to every connected copy, so the phone and cloud copies stay
    // in step. The drive's copy is offline and keeps no date.
    item->setLastPlayedDate(at(50));
    item->setLastPlayedPosition(12);
    for (const auto& copy : {onPhone, inCloud}) {
        EXPECT_EQ(copy->lastPlayedDate(), at(50));
        EXPECT_EQ(copy->lastPlayedPosition(), 12);
    }
    EXPECT_EQ(offline->lastPlayedDate(), std::nullopt);

    // Unlike the played date, a modification date lands on the phone's copy alone, even though the
    // cloud copy is connected too.
    item->setLastModificationDate(at(70));
    EXPECT_EQ(onPhone->lastModificationDate(), at(70));
    EXPECT_EQ(inCloud->lastModificationDate(), std::nullopt);

    // A generic write of a title to the merged item is dropped without an error. Code that wants
    // to change a title has to write to a copy.
    item->setValue("ignored", KZMediaItemPropertyTitle);
    EXPECT_EQ(onPhone->title(), "p");
}

// The cloud copy has the later played date, 20 against 10, and supplies both date and position.
// The modification dates are equal on purpose, to show how a tie is settled.
TEST_F(KZMediaItemVirtualTest, DatesAndPositionsFollowTheLatestConnectedCopy) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyLastPlayedDate, at(10)},
                                      {KZMediaItemPropertyLastPlayedPosition, 1.0},
                                      {KZMediaItemPropertyLastModificationDate, at(5)}});
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyLastPlayedDate, at(20)},
                                      {KZMediaItemPropertyLastPlayedPosition, 2.0},
                                      {KZMediaItemPropertyLastModificationDate, at(5)}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onPhone, inCloud}, {});
    EXPECT_EQ(item->lastPlayedDate(), at(20));
    EXPECT_EQ(item->lastPlayedPosition(), 2.0);
    // Equal dates: the earlier copy wins.
    EXPECT_EQ(KZMediaItemVirtual::itemWithLatestValueForProperty(KZMediaItemPropertyLastModificationDate, item->items()),
              onPhone);

    // Taking the cloud copy out of the connected set moves both reads back to the phone's copy:
    // date 10 and position 1.0. They have to move together, or playback would resume at a position
    // from another copy.
    cloud->setState(KZDeviceState_Reachable);
    EXPECT_EQ(item->lastPlayedDate(), at(10));
    EXPECT_EQ(item->lastPlayedPosition(), 1.0);
}

// Cloud and phone copies hold 20 and 30, and the answer is 20 even though the desktop holds the
// earlier 1. Without either of them the earliest date of the other copies counts, here 1 from 1
// and 2.
TEST_F(KZMediaItemVirtualTest, LibraryInsertionDatePrefersTheCloudAndLocalCopies) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyLibraryInsertionDate, at(30)}});
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyLibraryInsertionDate, at(20)}});
    auto onDesktop = copyOn("v.desktop", {{KZMediaItemPropertyLibraryInsertionDate, at(1)}});
    auto onDrive = copyOn("v.drive", {{KZMediaItemPropertyLibraryInsertionDate, at(2)}});
    EXPECT_EQ(KZMediaItemVirtual::virtualMediaItemFromItems({onDesktop, onPhone, inCloud}, {})->libraryInsertionDate(), at(20));
    EXPECT_EQ(KZMediaItemVirtual::virtualMediaItemFromItems({onDrive, onDesktop}, {})->libraryInsertionDate(), at(1));
    // Only the copies the query matched count.
    EXPECT_EQ(KZMediaItemVirtual::virtualMediaItemFromItems({onDrive, onDesktop}, {onDesktop})->libraryInsertionDate(), at(2));
}

// The second argument names copies that belong to the item but were not matched by the query.
// itemsFromQuery() leaves them out and keeps the given order, while items() holds them all, sorted
// by device rank.
TEST_F(KZMediaItemVirtualTest, ReleaseDateComesFromTheFirstMatchedCopyInQueryOrder) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyReleaseDate, at(1)}});
    auto onDrive = copyOn("v.drive", {{KZMediaItemPropertyReleaseDate, at(2)}});
    auto onDesktop = copyOn("v.desktop", {{KZMediaItemPropertyReleaseDate, at(3)}});
    // The phone's copy is in both lists, so it shows up in items() but its release date of 1 is
    // never used.
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onDrive, onPhone, onDesktop}, {onPhone});
    EXPECT_EQ(item->itemsFromQuery(), (KZMediaItemVirtual::Items{onDrive, onDesktop}));
    EXPECT_EQ(item->items(), (KZMediaItemVirtual::Items{onPhone, onDesktop, onDrive}));
    // Query order decides here, not rank: the drive's copy comes first in the query and gives 2,
    // although the desktop ranks ahead of it.
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyReleaseDate), Value(at(2)));
    // With the drive offline the next matched copy answers, the desktop's with 3. The unmatched
    // phone copy is passed over although it is connected.
    drive->setState(KZDeviceState_Disconnected);
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyReleaseDate), Value(at(3)));
}

TEST_F(KZMediaItemVirtualTest, DeviceIdPredicatesAndEqualityLookAtEveryCopy) {
    auto onPhone = copyOn("v.local", {});
    auto inCloud = copyOn("v.cloud", {});
    // The cloud is taken offline to show that device id questions do not depend on connection,
    // unlike ordinary values.
    cloud->setState(KZDeviceState_Disconnected);
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onPhone, inCloud}, {});
    auto onCloud = [](int comparison) {
        return KZMediaPropertyPredicate::predicateWithValue("v.cloud", KZMediaItemPropertyDeviceID, comparison);
    };
    // Equal is true when some copy has the id. Not equal is its exact opposite, false as soon as
    // one copy has the id, rather than true because the phone's copy differs.
    EXPECT_TRUE(item->matchesFilterPredicate(*onCloud(KZMediaPredicateComparisonTypeEqualTo)));
    EXPECT_FALSE(item->matchesFilterPredicate(*onCloud(KZMediaPredicateComparisonTypeNotEqualTo)));
    auto elsewhere = KZMediaPropertyPredicate::predicateWithValue("v.drive", KZMediaItemPropertyDeviceID,
                                                                  KZMediaPredicateComparisonTypeNotEqualTo);
    EXPECT_TRUE(item->matchesFilterPredicate(*elsewhere));
    EXPECT_TRUE(item->isValueForProperty(KZMediaItemPropertyDeviceID, "v.cloud"));
    EXPECT_FALSE(item->isValueForProperty(KZMediaItemPropertyDeviceID, "v.drive"));
    // The all-predicates test reaches the virtual item's own rule.
    EXPECT_TRUE(item->matchesAllFilterPredicates({onCloud(KZMediaPredicateComparisonTypeEqualTo)}));
    // Other predicates see merged values.
    EXPECT_TRUE(item->matchesFilterPredicate(*KZMediaPropertyPredicate::predicateWithValue(
        NSURL::URLWithString("http://127.0.0.1/v.local"), KZMediaItemPropertyAssetURL)));
}

TEST_F(KZMediaItemVirtualTest, CopiesWithoutADeviceRankLastAndNeverCount) {
    // No device is registered under this id, so the copy has no device type and cannot count as
    // connected.
    auto orphan = copyOn("v.unknown", {{KZMediaItemPropertyPlayCount, 5}, {KZMediaItemPropertyAlbumTitle, "orphan"}});
    auto onDrive = copyOn("v.drive", {{KZMediaItemPropertyPlayCount, 1}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({orphan, onDrive}, {});
    EXPECT_EQ(item->items().back(), orphan);
    // The sum is 1, not 6: the orphan's 5 is left out. Its album is ignored for the same reason,
    // so the merged album is missing although one copy holds a value.
    EXPECT_EQ(item->playCount(), 1);
    EXPECT_EQ(item->localMediaItem(), nullptr);
    EXPECT_EQ(item->cloudMediaItem(), nullptr);
    EXPECT_EQ(item->album(), std::nullopt);
    ASSERT_TRUE(item->devices());
    // Two copies but one device: a copy whose device cannot be found adds no entry, not even a
    // null one.
    EXPECT_EQ(item->devices()->size(), 1u);
    // Type 0 stands for no device here and gets the last rank of each table: 7 by device, 7 for
    // titles and 5 for file sizes.
    EXPECT_EQ(KZMediaItemVirtual::priorityForDeviceType(0), 7);
    EXPECT_EQ(KZMediaItemVirtual::titlePriorityForDeviceType(0, 0), 7);
    EXPECT_EQ(KZMediaItemVirtual::assetFileSizePriorityForDeviceType(0), 5);
}

// A lower number ranks first. The three columns are separate orders, so a type may lead one and
// trail another, and types may share a last rank, as Ruzizo, Web, PCMaster and Twitter do with 5
// for size.
TEST_F(KZMediaItemVirtualTest, PriorityTables) {
    struct Row {
        unsigned type;
        int device, title, size;
    };
    const Row rows[] = {
        {KZDeviceType_Local, 0, 1, 1},        {KZDeviceType_Cloud, 1, 0, 0},       {KZDeviceType_PC, 2, 2, 2},
        {KZDeviceType_Ruzizo, 3, 4, 5}, {KZDeviceType_Mobile, 4, 3, 3},       {KZDeviceType_Facebook, 5, 6, 4},
        {KZDeviceType_Web, 6, 7, 5},     {KZDeviceType_PCMaster, 7, 7, 5}, {KZDeviceType_Twitter, 7, 7, 5},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KZMediaItemVirtual::priorityForDeviceType(row.type), row.device) << row.type;
        EXPECT_EQ(KZMediaItemVirtual::titlePriorityForDeviceType(row.type, 0), row.title) << row.type;
        EXPECT_EQ(KZMediaItemVirtual::assetFileSizePriorityForDeviceType(row.type), row.size) << row.type;
    }
    // Share states 4 and 6 put a cloud title at 5, after Ruzizo's 4 and before Facebook's 6. State
    // 5 leaves it at 0, so the test is for particular values and not a threshold.
    EXPECT_EQ(KZMediaItemVirtual::titlePriorityForDeviceType(KZDeviceType_Cloud, 4), 5);
    EXPECT_EQ(KZMediaItemVirtual::titlePriorityForDeviceType(KZDeviceType_Cloud, 6), 5);
    EXPECT_EQ(KZMediaItemVirtual::titlePriorityForDeviceType(KZDeviceType_Cloud, 5), 0);
}

// Copies a, b and d share one device and so one rank. Sorting has to be stable, or the title shown
// for such copies could change from one sort to the next.
TEST_F(KZMediaItemVirtualTest, EqualPrioritiesKeepTheirGivenOrder) {
    auto a = copyOn("v.drive", {{KZMediaItemPropertyTitle, "a"}});
    auto b = copyOn("v.drive", {{KZMediaItemPropertyTitle, "b"}});
    auto c = copyOn("v.local", {});
    auto d = copyOn("v.drive", {{KZMediaItemPropertyTitle, "d"}});
    EXPECT_EQ(KZMediaItemVirtual::mediaItemsSortedByDevicePriority({a, b, c, d}), (KZMediaItemVirtual::Items{c, a, b, d}));
    // The phone's title rank 1 beats the drive's 4, so c moves to the front; d, b and a tie and
    // stay as given.
    EXPECT_EQ(KZMediaItemVirtual::mediaItemsSortedByTitlePriority({d, c, b, a}), (KZMediaItemVirtual::Items{c, d, b, a}));
    EXPECT_EQ(KZMediaItemVirtual::virtualMediaItemFromItems({b, a}, {})->title(), "b");
}

// Nothing read earlier may be reused once a device changes state. One merged item is read in four
// phases, and each phase must match the states at that point.
TEST_F(KZMediaItemVirtualTest, EachReadSeesTheDevicesAsTheyAreThen) {
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyTitle, "cloud"},
                                      {KZMediaItemPropertyAssetFileSize, 200},
                                      {KZMediaItemPropertyShareFromEvents, ValueArray{"cloud event"}},
                                      {KZMediaItemPropertyAlbumTitle, "cloud album"}});
    auto onDesktop = copyOn("v.desktop", {{KZMediaItemPropertyTitle, "desktop"},
                                          {KZMediaItemPropertyAssetFileSize, 100},
                                          {KZMediaItemPropertyShareFromEvents, ValueArray{"desktop event"}},
                                          {KZMediaItemPropertyAlbumTitle, "desktop album"}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onDesktop, inCloud}, {});
    struct Read {
        std::string title, album, event;
        std::uint64_t size;
        unsigned types;
    };
    auto read = [&] {
        // A missing or empty event list becomes an empty string below, so reading never indexes
        // into an empty array and a mismatch shows up as a plain text difference.
        const Value events = item->valueForProperty(KZMediaItemPropertyShareFromEvents);
        return Read{item->title().value_or(""), item->album().value_or(""),
                    events.asArray() && !events.asArray()->empty() ? (*events.asArray())[0].stringValue() : "",
                    item->assetFileSize(), item->deviceTypesContainingItem()};
    };
    auto expect = [&](const Read& want, const char* when) {
        const Read got = read();
        EXPECT_EQ(got.title, want.title) << when;
        EXPECT_EQ(got.album, want.album) << when;
        EXPECT_EQ(got.event, want.event) << when;
        EXPECT_EQ(got.size, want.size) << when;
        EXPECT_EQ(got.types, want.types) << when;
    };
    // The cloud ranks ahead of the desktop in all three tables, so it supplies every single value,
    // while the device types are the bits of both.
    const Read both{"cloud", "cloud album", "cloud event", 200, KZDeviceType_Cloud | KZDeviceType_PC};
    expect(both, "both connected");
    cloud->setState(KZDeviceState_Disconnected);
    expect({"desktop", "desktop album", "desktop event", 100, KZDeviceType_PC}, "cloud disconnected");
    cloud->setState(KZDeviceState_Connected);
    desktop->setState(KZDeviceState_Reachable);
    expect({"cloud", "cloud album", "cloud event", 200, KZDeviceType_Cloud}, "desktop only reachable");
    desktop->setState(KZDeviceState_Connected);
    expect(both, "both connected again");
}

TEST_F(KZMediaItemVirtualTest, AggregatesOrsAndArtistArtwork) {
    auto onPhone = copyOn("v.local", {{KZMediaItemPropertyGroupNames, ValueArray{"x", "y"}},
                                      {KZMediaItemPropertyGroupIDs, ValueArray{"1"}},
                                      {KZMediaItemPropertyFlags, 1},
                                      {KZMediaItemPropertyLocalFileLocation, 2}});
    auto inCloud = copyOn("v.cloud", {{KZMediaItemPropertyGroupNames, ValueArray{"y", "z"}},
                                      {KZMediaItemPropertyGroupIDs, ValueArray{"1", "2"}},
                                      {KZMediaItemPropertyFlags, 2},
                                      {KZMediaItemPropertyArtistArtworkURL, NSURL::URLWithString("http://127.0.0.1/artist")}});
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({onPhone, inCloud}, {});
    // Group names are united: "y" is on both copies and appears once, in order of first
    // appearance. Group ids are simply joined, so "1" stays twice.
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyGroupNames), Value(ValueArray{"x", "y", "z"}));
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyGroupIDs), Value(ValueArray{"1", "1", "2"}));
    // Flags are combined bit by bit: 1 from the phone and 2 from the cloud give 3.
    EXPECT_EQ(item->flags(), 3);
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyLocalFileLocation), Value(2));
    EXPECT_EQ(*item->valueForProperty(KZMediaItemPropertyArtistArtworkURL).asURL(),
              NSURL::URLWithString("http://127.0.0.1/artist"));

    // Calling the static aggregation directly on the ranked copies gives the same list as the
    // merged read, duplicates included.
    auto copied = KZMediaItemVirtual::aggregateArrayValueForProperty(KZMediaItemPropertyGroupIDs, item->items(), true);
    EXPECT_EQ(copied, Value(ValueArray{"1", "1", "2"}));
}

TEST_F(KZMediaItemVirtualTest, DevicesAndDetachedCopies) {
    auto a = copyOn("v.drive", {{KZMediaItemPropertyTitle, "a"}});
    auto b = copyOn("v.drive", {});
    auto c = copyOn("v.cloud", {});
    cloud->setState(KZDeviceState_Disconnected);
    auto item = KZMediaItemVirtual::virtualMediaItemFromItems({a, b, c}, {});
    auto listed = item->devices();
    ASSERT_TRUE(listed);
    // The list follows device rank, has one entry per copy and includes offline devices: cloud
    // first although disconnected, then the drive twice. The type mask is narrower and holds
    // connected types only.
    EXPECT_EQ(*listed, (std::vector<KZDevicePtr>{cloud, drive, drive}));
    EXPECT_EQ(item->deviceTypeMask(), static_cast<unsigned>(KZDeviceType_Ruzizo));
    EXPECT_EQ(item->cloudMediaItem(), c);

    // A plain item made from a merged one takes the merged answers, so its device id is the
    // connected drive's and not that of the higher ranked but offline cloud copy.
    auto plain = KZMediaItem::mediaItemWithMediaItem(*item);
    EXPECT_FALSE(plain->isVirtual());
    EXPECT_EQ(plain->title(), "a");
    EXPECT_EQ(plain->deviceId(), "v.drive");

    // copy() keeps the item virtual with the same two lists, in contrast to
    // mediaItemWithMediaItem, which flattens it.
    auto same = std::dynamic_pointer_cast<KZMediaItemVirtual>(item->copy());
    ASSERT_TRUE(same);
    EXPECT_EQ(same->items(), item->items());
    EXPECT_EQ(same->itemsFromQuery(), item->itemsFromQuery());
}

TEST_F(KZMediaItemVirtualTest, EnumerationSkipsOfflineCopiesButCountsThem) {
    auto a = copyOn("v.local", {});
    auto b = copyOn("v.drive", {{KZMediaItemPropertyLibraryInsertionDate, at(1)}});
    auto c = copyOn("v.cloud", {{KZMediaItemPropertyLibraryInsertionDate, at(2)}});
    auto d = copyOn("v.desktop", {});
    drive->setState(KZDeviceState_Reachable);
    std::vector<std::size_t> seen;
    // The index is the position in the list passed in, so skipping the offline copy at 1 leaves a
    // gap: 0, then 2. Setting stop at 2 ends the walk before the copy at 3.
    KZMediaItemVirtual::enumerateItems({a, b, c, d}, true, [&](const KZMediaItemPtr&, std::size_t index, bool& stop) {
        seen.push_back(index);
        stop = index == 2;
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 2}));
    // The flag decides whether offline copies are skipped: with true only c's date of 2 is left,
    // with false the offline b wins with 1. Copy a has no date and is passed over both times.
    EXPECT_EQ(KZMediaItemVirtual::itemWithEarliestValueForProperty(KZMediaItemPropertyLibraryInsertionDate, {a, b, c}, true), c);
    EXPECT_EQ(KZMediaItemVirtual::itemWithEarliestValueForProperty(KZMediaItemPropertyLibraryInsertionDate, {a, b, c}, false), b);

    // The copy is chosen by one property and written under another. Copy a has no insertion date
    // and b is offline, so c is the first that qualifies and receives the note.
    KZMediaItemVirtual::setValueForPropertyToFirstItemWithNonNilValueForProperty(
        "note", KZMediaItemPropertyDescription, KZMediaItemPropertyLibraryInsertionDate, {a, b, c, d});
    EXPECT_TRUE(b->valueForProperty(KZMediaItemPropertyDescription).isNone());
    EXPECT_EQ(c->valueForProperty(KZMediaItemPropertyDescription), Value("note"));
    // Removal keeps the order of the rest, and d, which is not in the first list, has no effect.
    EXPECT_EQ(KZMediaItemVirtual::itemsFromItemsByRemovingItems({a, b, c}, {b, d}), (KZMediaItemVirtual::Items{a, c}));
}

// These are static questions about keys, so no device fixture is needed. Title and artist artwork
// are limited to the copies the query matched; the item's own artwork is not.
TEST(KZMediaItemVirtualKeys, RestrictedPropertiesAndTheEmptyKey) {
    EXPECT_FALSE(KZMediaItemVirtual::isPropertyCalculatedOnlyOverQueriedItems(""));
    EXPECT_TRUE(KZMediaItemVirtual::isPropertyCalculatedOnlyOverQueriedItems(KZMediaItemPropertyTitle));
    EXPECT_TRUE(KZMediaItemVirtual::isPropertyCalculatedOnlyOverQueriedItems(KZMediaItemPropertyArtistArtwork));
    EXPECT_FALSE(KZMediaItemVirtual::isPropertyCalculatedOnlyOverQueriedItems(KZMediaItemPropertyArtwork));
}

}  // namespace
