/*
 * Feeds reported property dictionaries through the reconciliation rules and checks the
 * dictionaries that come back. The fixture registers one device per type and opens a media store,
 * so a case picks its branch by the device id in the report and gets its stored values from a
 * managed object inserted through the context. The item cases form one table, built by small
 * helpers that change copies of base dictionaries; expectResult then compares complete key sets
 * and treats a marker date as the time of the call. The remaining tests cover the fixed
 * music-library dates, the forward-only date helper and the group rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"

using namespace store_objects_test;

namespace {

// Scales a day index to seconds above a large base, so day 60 is 405184000 seconds after the
// reference date. The music-library dates of 0 to 10 seconds can't be mistaken for one of these.
NSDate ruleDay(int n) { return NSDate::dateWithTimeIntervalSinceReferenceDate(400000000.0 + n * 86400.0); }
// Days of one year, enough to say which is later.
const NSDate kMarch1 = ruleDay(60);
// Stored dates of May 1 and May 12 lie on either side of a reported May 10, one for each outcome
// of the comparison.
const NSDate kMay1 = ruleDay(121);
const NSDate kMay10 = ruleDay(130);
const NSDate kMay12 = ruleDay(132);
// Later than the other days, so a reported modification date of June 1 that survived a rule meant
// to drop it would show in the result.
const NSDate kJune1 = ruleDay(152);
// Stands for the time of the call in expected results.
const NSDate kNow = NSDate::distantFuture();

const char* const kInsert = KZMediaItemPropertyLibraryInsertionDate;
const char* const kModify = KZMediaItemPropertyLastModificationDate;

// Devices of the stand-in registry, one per type the rules tell apart.
struct StandInDevice {
    const char* identifier;
    unsigned type;
};
// The PC master type matches no branch of the rules, and the id rules.nobody is left out of this
// list so that cases can use it as an unknown device.
const StandInDevice kDevices[] = {
    {"rules.local", KZDeviceType_Local},           {"rules.user", KZDeviceType_PC},
    {"rules.cloud", KZDeviceType_Cloud},           {"rules.phone", KZDeviceType_Mobile},
    {"rules.drive", KZDeviceType_Ruzizo},    {"rules.facebook", KZDeviceType_Facebook},
    {"rules.web", KZDeviceType_Web},          {"rules.server", KZDeviceType_PCMaster},
};

class PropertyRulesTest : public testing::Test {
protected:
    void SetUp() override {
        // Registered before any rule runs, because the rules look the type up by id; without its
        // entry a report would pass unchanged, as from an unknown device.
        for (const auto& device : kDevices) devices_.add(std::make_shared<KZDevice>(device.identifier, device.type));
        coordinator_ = openFreshMediaStore(testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so context_ is
        // never made from a null coordinator or used without one.
        ASSERT_TRUE(coordinator_);
        context_ = contextOnOwnQueue(coordinator_, "property-rules");
    }

    media_test::DeviceRegistration devices_;
    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

// Expected and actual results agree key by key; kNow matches the one time of the call, taken between
// `before` and `after`.
void expectResult(const ValueDictionary& expected, const ValueDictionary& actual, const NSDate& before,
                  const NSDate& after) {
    // Holds the last call-time date seen, so insertion and modification dates that both expect
    // kNow must equal each other and not just lie within the time window.
    std::optional<NSDate> now;
    for (const auto& [key, value] : expected) {
        auto found = actual.find(key);
        if (found == actual.end()) {
            ADD_FAILURE() << "missing " << key;
            continue;
        }
        // No case reports this date, so in an expected result it can only mean the time of the
        // call.
        if (value.isDate() && *value.asDate() == kNow) {
            ASSERT_TRUE(found->second.isDate()) << key;
            const NSDate date = *found->second.asDate();
            // Both ends are inclusive, since the clock may read the same before, during and after
            // a fast call.
            EXPECT_TRUE(date >= before && date <= after) << key;
            if (now) {
                EXPECT_EQ(*now, date) << key << " differs from another date of the same call";
            }
            now = date;
        } else {
            EXPECT_EQ(found->second, value) << key;
        }
    }
    // The loop above can't see surplus keys. This one catches a property that a rule should have
    // dropped, such as the modification date of a peer item.
    for (const auto& [key, value] : actual) EXPECT_TRUE(expected.count(key)) << "unexpected " << key << " = " << value;
}

// Works on a copy, so the base dictionaries can be reused across cases. Changes go in before
// removals: a key named in both ends up absent.
ValueDictionary with(ValueDictionary properties, const ValueDictionary& changes, const std::vector<std::string>& removed = {}) {
    for (const auto& [key, value] : changes) properties[key] = value;
    for (const auto& key : removed) properties.erase(key);
    return properties;
}

struct ItemRuleCase {
    const char* name;
    // False stands for a set, where a missing release date falls back to the current time for
    // local, Facebook and peer items; true stands for an update, which has no such fallback.
    bool forUpdate;
    // Puts the initial-import tag into the operation tags; among the rules only the camera-roll
    // play count depends on it.
    bool initialImport;
    ValueDictionary stored;    // written into the managed item first
    ValueDictionary reported;
    // The complete result: a key left out here must be absent from the actual one as well.
    ValueDictionary expected;
};

// Going by the results expected below, location 1 takes the imported-item case, 4 the music
// library, 8 the camera roll, and 2 falls to the default case. A device id or location already in
// the properties is overwritten.
ValueDictionary local(std::int64_t location, ValueDictionary properties) {
    properties[KZMediaItemPropertyDeviceID] = Value("rules.local");
    properties[KZMediaItemPropertyLocalFileLocation] = Value(location);
    return properties;
}
ValueDictionary from(const char* device, ValueDictionary properties) {
    properties[KZMediaItemPropertyDeviceID] = Value(device);
    return properties;
}

std::vector<ItemRuleCase> itemRuleCases() {
    // The two dates differ from each other and from the current time, so a swap or a replacement
    // shows. The accented title checks that text comes through unchanged.
    const ValueDictionary dated{{KZMediaItemPropertyTitle, Value("Été à Noël")},
                                {kInsert, Value(kMarch1)},
                                {kModify, Value(kMay1)}};
    // The play count starts at 0 so that the 1 set outside the first import is visible, and the
    // release date of May 10 must appear as both dates on a set.
    const ValueDictionary cameraRoll = local(8, {{KZMediaItemPropertyTitle, Value("IMG_0001")},
                                                 {KZMediaItemPropertyReleaseDate, Value(kMay10)},
                                                 {KZMediaItemPropertyPlayCount, Value(0)}});
    // There is no insertion date, so the rules take March 1 from the release date and then May 10
    // from the last play, the later of the two. The reported June 1 must vanish; if it were
    // compared, it would win over both.
    const ValueDictionary cloudPlayed = from("rules.cloud", {{KZMediaItemPropertyLastPlayedDate, Value(kMay10)},
                                                             {KZMediaItemPropertyReleaseDate, Value(kMarch1)},
                                                             {kModify, Value(kJune1)}});
    const ValueDictionary playState{{KZMediaItemPropertyPlayCount, Value(7)},
                                    {KZMediaItemPropertyLastPlayedDate, Value(kMay10)},
                                    {KZMediaItemPropertyLastPlayedPosition, Value(1234)},
                                    {kInsert, Value(kMarch1)}};
    // The modification date is May 10 because the last play is later than the March 1 insertion.
    // It is expected even where the play date itself is removed, since the rules read that date
    // first.
    const ValueDictionary playStateMerged{{kModify, Value(kMay10)}};
    const ValueDictionary sharedDates{{KZMediaItemPropertyLastSharedToDate, Value(kMay10)},
                                      {KZMediaItemPropertyLastSharedFromDate, Value(kMay10)},
                                      {kInsert, Value(kMarch1)}};
    // Against the reported May 10, the stored shared-to date is later and the stored shared-from
    // date earlier, so the same stored values serve a case that drops a date and one that keeps
    // it.
    const ValueDictionary storedShared{{KZMediaItemPropertyLastSharedToDate, Value(kMay12)},
                                       {KZMediaItemPropertyLastSharedFromDate, Value(kMay1)}};
    // The bits combine: 4 alone is shared to the user, 5 adds the not-shared bit 1, and 2 is
    // shared by the user.
    auto shareState = [](int state) { return ValueDictionary{{KZMediaItemPropertyShareState, Value(state)}}; };
    const std::vector<std::string> noPlayState = {KZMediaItemPropertyPlayCount, KZMediaItemPropertyLastPlayedDate,
                                                  KZMediaItemPropertyLastPlayedPosition};

    // The fields run name, forUpdate, initialImport, stored, reported, expected. For example, the
    // cloud update with May 12 stored reports cloudPlayed, derives May 10, finds the stored date
    // later and so expects March 1 as insertion date and no modification date. With May 1 stored,
    // May 10 is written instead.
    return {
        // The phone's own items.
        {"local update of a camera-roll item keeps the stored title", true, false, {}, cameraRoll,
         with(cameraRoll, {}, {KZMediaItemPropertyTitle})},
        {"local update of an imported item passes unchanged", true, false, {}, local(1, dated), local(1, dated)},
        {"local update of a music-library item passes unchanged", true, false, {}, local(4, dated), local(4, dated)},
        {"local set of an imported item dates it now", false, false, {}, local(1, dated),
         with(local(1, dated), {{kInsert, Value(kNow)}, {kModify, Value(kNow)}})},
        {"local set of a music-library video podcast gets its kind's fixed date", false, false, {},
         local(4, with(dated, {{KZMediaItemPropertyMediaType, Value(0x400)}})),
         local(4, with(dated, {{KZMediaItemPropertyMediaType, Value(0x400)},
                               {kInsert, Value(NSDate::dateWithTimeIntervalSinceReferenceDate(9))},
                               {kModify, Value(NSDate::dateWithTimeIntervalSinceReferenceDate(9))}}))},
        {"local set of a camera-roll item after the first import: release dates, played once", false, false, {},
         cameraRoll, with(cameraRoll, {{kInsert, Value(kMay10)}, {kModify, Value(kMay10)},
                                       {KZMediaItemPropertyPlayCount, Value(1)}})},
        {"local set of a camera-roll item in the first import keeps its play count", false, true, {}, cameraRoll,
         with(cameraRoll, {{kInsert, Value(kMay10)}, {kModify, Value(kMay10)}})},
        {"local set of a camera-roll item without release date dates it now", false, false, {},
         with(cameraRoll, {}, {KZMediaItemPropertyReleaseDate}),
         with(cameraRoll, {{kInsert, Value(kNow)}, {kModify, Value(kNow)}, {KZMediaItemPropertyPlayCount, Value(1)}},
              {KZMediaItemPropertyReleaseDate})},
        {"local set of a download keeps a reported insertion date and dates the rest now", false, false, {},
         local(2, {{kInsert, Value(kMarch1)}}), local(2, {{kInsert, Value(kMarch1)}, {kModify, Value(kNow)}})},
        {"local set without location keeps a reported modification date and is inserted now", false, false, {},
         from("rules.local", {{kModify, Value(kMay1)}}), from("rules.local", {{kModify, Value(kMay1)}, {kInsert, Value(kNow)}})},

        // Facebook.
        {"facebook set takes both dates from the release date", false, false, {},
         from("rules.facebook", with(dated, {{KZMediaItemPropertyReleaseDate, Value(kMay12)}})),
         from("rules.facebook",
              with(dated, {{KZMediaItemPropertyReleaseDate, Value(kMay12)}, {kInsert, Value(kMay12)}, {kModify, Value(kMay12)}}))},
        {"facebook set without release date dates it now", false, false, {}, from("rules.facebook", {}),
         from("rules.facebook", {{kInsert, Value(kNow)}, {kModify, Value(kNow)}})},
        {"facebook update passes unchanged", true, false, {}, from("rules.facebook", dated), from("rules.facebook", dated)},

        // Desktop-server users, phones and storage drives.
        {"desktop-user set: insertion from the release date, modification dropped", false, false, {},
         from("rules.user", {{KZMediaItemPropertyReleaseDate, Value(kMarch1)}, {kModify, Value(kMay1)}}),
         from("rules.user", {{KZMediaItemPropertyReleaseDate, Value(kMarch1)}, {kInsert, Value(kMarch1)}})},
        {"phone set without dates is inserted now", false, false, {}, from("rules.phone", {{kModify, Value(kMay1)}}),
         from("rules.phone", {{kInsert, Value(kNow)}})},
        {"storage-drive update keeps the reported insertion date", true, false, {}, from("rules.drive", dated),
         from("rules.drive", with(dated, {}, {kModify}))},
        {"storage-drive update takes insertion from a reported release date", true, false, {},
         from("rules.drive", {{KZMediaItemPropertyReleaseDate, Value(kMay12)}}),
         from("rules.drive", {{KZMediaItemPropertyReleaseDate, Value(kMay12)}, {kInsert, Value(kMay12)}})},
        {"desktop-user update never writes the modification date", true, false, {{kModify, Value(kMay1)}},
         from("rules.user", {{kModify, Value(kJune1)}}), from("rules.user", {})},

        // Cloud.
        {"cloud set: insertion from release, modification from the last play", false, false, {}, cloudPlayed,
         with(cloudPlayed, {{kInsert, Value(kMarch1)}, {kModify, Value(kMay10)}})},
        {"cloud update leaves a later stored modification date", true, false, {{kModify, Value(kMay12)}}, cloudPlayed,
         with(cloudPlayed, {{kInsert, Value(kMarch1)}}, {kModify})},
        {"cloud update moves an earlier stored modification date forward", true, false, {{kModify, Value(kMay1)}},
         cloudPlayed, with(cloudPlayed, {{kInsert, Value(kMarch1)}, {kModify, Value(kMay10)}})},
        {"cloud update: modification from the later of insertion and last play", true, false, {},
         from("rules.cloud", {{kInsert, Value(kJune1)}, {KZMediaItemPropertyLastPlayedDate, Value(kMay10)}}),
         from("rules.cloud", {{kInsert, Value(kJune1)}, {KZMediaItemPropertyLastPlayedDate, Value(kMay10)},
                              {kModify, Value(kJune1)}})},
        {"cloud report without dates writes no dates", true, false, {{kModify, Value(kMay1)}},
         from("rules.cloud", {{kModify, Value(kJune1)}}), from("rules.cloud", {})},
        {"cloud item shared to the user keeps its playback state", true, false, {},
         from("rules.cloud", with(playState, shareState(4))),
         from("rules.cloud", with(with(playState, shareState(4), noPlayState), playStateMerged))},
        {"cloud item shared to the user and unshared takes the reported playback state", true, false, {},
         from("rules.cloud", with(playState, shareState(5))),
         from("rules.cloud", with(with(playState, shareState(5)), playStateMerged))},
        {"cloud item shared by me: an earlier shared-to date keeps the stored one", true, false, storedShared,
         from("rules.cloud", with(sharedDates, shareState(2))),
         from("rules.cloud", with(sharedDates, with(shareState(2), {{kModify, Value(kMarch1)}}),
                                  {KZMediaItemPropertyLastSharedToDate}))},
        {"cloud item shared to me: a later shared-from date replaces the stored one", true, false, storedShared,
         from("rules.cloud", with(sharedDates, shareState(4))),
         from("rules.cloud", with(sharedDates, with(shareState(4), {{kModify, Value(kMarch1)}})))},
        {"cloud item shared to me: an earlier shared-from date keeps the stored one", true, false,
         {{KZMediaItemPropertyLastSharedFromDate, Value(kJune1)}}, from("rules.cloud", with(sharedDates, shareState(4))),
         from("rules.cloud", with(sharedDates, with(shareState(4), {{kModify, Value(kMarch1)}}),
                                  {KZMediaItemPropertyLastSharedFromDate}))},

        // Web video: the cloud's date rules without its sharing rules.
        {"web video keeps reported playback state and dates it like the cloud", true, false, {},
         from("rules.web", with(with(playState, shareState(4)), {{kModify, Value(kJune1)}})),
         from("rules.web", with(with(playState, shareState(4)), playStateMerged))},

        // Every other origin is written as reported.
        {"desktop server's own items pass unchanged", true, false, {}, from("rules.server", dated),
         from("rules.server", dated)},
        {"unknown device passes unchanged", false, false, {}, from("rules.nobody", dated), from("rules.nobody", dated)},
        {"empty device id passes unchanged", false, false, {}, from("", dated), from("", dated)},
        {"no device id passes unchanged", false, true, {}, dated, dated},
    };
}

TEST_F(PropertyRulesTest, ItemRulesByOriginAndSetOrUpdate) {
    for (const auto& rule : itemRuleCases()) {
        SCOPED_TRACE(rule.name);
        on(context_, [&] {
            // A new object for each case, so the stored values of one row can't decide the result
            // of the next.
            auto object = context_->insertNewObjectForEntityForName("MediaItem");
            KZMediaItemCD::setPropertiesInManagedObject(rule.stored, object);
            // The tags are a dictionary in both cases; without the import flag it is empty rather
            // than null.
            const Value tags = rule.initialImport
                                   ? Value(ValueDictionary{{KZMediaOperationTagsInitialImportKey, Value(true)}})
                                   : Value(ValueDictionary{});
            // Read just before the call. The other end of the window is read in the arguments of
            // expectResult, after the result has been computed, so the call's own time must lie
            // between them.
            const NSDate before = NSDate::date();
            const ValueDictionary result = KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(
                rule.reported, rule.forUpdate, object, tags);
            expectResult(rule.expected, result, before, NSDate::date());
        });
    }
}

TEST_F(PropertyRulesTest, MusicLibraryItemsGetTheFixedDateOfTheirFirstKind) {
    // Single bits check the date of each kind, the combined ones check the order of the rules'
    // list, and an unlisted bit or 0 gives the reference date itself.
    const struct {
        std::int64_t mediaType;
        double seconds;
    } kinds[] = {
        {0x200, 1}, {0x100, 2},  {0x4, 3},     {0x2, 4}, {0x1, 5}, {0x8, 7}, {0x1000, 8}, {0x400, 9}, {0x800, 10},
        {0x201, 1},  // a TV show bit wins over music
        {0x1001, 5},  // music comes before video iTunes U
        {0x2000, 0}, {0, 0},
    };
    on(context_, [&] {
        // One object serves the whole table because the rules for local items don't read it.
        auto object = context_->insertNewObjectForEntityForName("MediaItem");
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.mediaType);
            // The reported insertion date of May 1 must be overwritten, and no modification date
            // is reported at all, so both dates in the result come from the rule.
            const ValueDictionary result = KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(
                local(4, {{KZMediaItemPropertyMediaType, Value(kind.mediaType)}, {kInsert, Value(kMay1)}}), false,
                object, Value());
            const Value expected(NSDate::dateWithTimeIntervalSinceReferenceDate(kind.seconds));
            EXPECT_EQ(result.at(kInsert), expected);
            EXPECT_EQ(result.at(kModify), expected);
        }
    });
}

TEST_F(PropertyRulesTest, DateMovesForwardOnlyWhenBothDatesArePresent) {
    const char* const key = KZMediaItemPropertyLastSharedToDate;
    // The kept field tells whether the reported date survives. Equal dates are kept because only a
    // strictly later stored date removes the key, and a reported null stays since there is no date
    // to compare.
    const struct {
        const char* name;
        Value stored;
        Value reported;
        bool kept;
    } cases[] = {
        {"stored later", Value(kMay12), Value(kMay10), false},
        {"stored earlier", Value(kMay1), Value(kMay10), true},
        {"same date", Value(kMay10), Value(kMay10), true},
        {"nothing stored", Value(), Value(kMay10), true},
        {"reported value is no date", Value(kMay12), Value::null(), true},
    };
    on(context_, [&] {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            auto object = context_->insertNewObjectForEntityForName("MediaItem");
            KZMediaItemCD::setValueForPropertyInManagedObject(test.stored, key, object);
            const ValueDictionary reported{{key, test.reported}, {KZMediaItemPropertyTitle, Value("t")}};
            // The same dictionary is passed twice: the first supplies the reported date, the
            // second is the one the key is removed from.
            const ValueDictionary result =
                KZMediaLibraryCDUtils::ensureDateMovingForwardForProperty(key, reported, reported, object);
            EXPECT_EQ(result.count(key) == 1, test.kept);
            EXPECT_EQ(result.count(KZMediaItemPropertyTitle), 1u);
        }
        // Without a stored object nothing is removed.
        const ValueDictionary reported{{key, Value(kMay10)}};
        EXPECT_EQ(KZMediaLibraryCDUtils::ensureDateMovingForwardForProperty(key, reported, reported, nullptr), reported);
    });
}

TEST_F(PropertyRulesTest, GroupInsertionDateOnlyMovesForwardForUsersAndDrives) {
    // A stored May 12 removes the reported May 10 for the drive and the desktop user only. The
    // phone row guards the difference from items, where phones follow the same rules as those two.
    const struct {
        const char* name;
        const char* device;
        Value stored;
        bool kept;
    } cases[] = {
        {"drive, stored later", "rules.drive", Value(kMay12), false},
        {"desktop user, stored later", "rules.user", Value(kMay12), false},
        {"drive, stored earlier", "rules.drive", Value(kMay1), true},
        {"drive, nothing stored", "rules.drive", Value(), true},
        {"cloud, stored later", "rules.cloud", Value(kMay12), true},
        {"phone, stored later", "rules.phone", Value(kMay12), true},
        {"unknown device, stored later", "rules.nobody", Value(kMay12), true},
    };
    on(context_, [&] {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            auto stored = context_->insertNewObjectForEntityForName("MediaGroup");
            // Written also when empty: insertion gives the group a date of its own.
            KZMediaItemGroupCD::setValueForPropertyInManagedObject(test.stored, KZMediaItemGroupPropertyLibraryInsertionDate,
                                                                   stored);
            const ValueDictionary reported{{KZMediaItemGroupPropertyDeviceID, Value(test.device)},
                                           {KZMediaItemGroupPropertyName, Value("Été")},
                                           {KZMediaItemGroupPropertyLibraryInsertionDate, Value(kMay10)}};
            auto group = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, reported);
            ValueDictionary expected = reported;
            if (!test.kept) expected.erase(KZMediaItemGroupPropertyLibraryInsertionDate);
            // Comparing whole dictionaries also checks that the name and the device id come
            // through.
            EXPECT_EQ(KZMediaLibraryCDUtils::modifiedReconciliationPropertiesForGroup(group, stored), expected);
        }
    });
}

}  // namespace
