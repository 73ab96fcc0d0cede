/*
 * Checks the Recent section's filter on its own, then the history reset and the placeholder tiles
 * against a test library and a running main loop. The filter tests build items with made() and
 * placeholder() and compare the names that kept() returns. The other tests wait with pumpUntil,
 * either for a flag set by a completion or for the library's contents to reach an expected count.
 * A TabsWorld comes first in each test, because it supplies the devices, and where needed the
 * library, that the items belong to.
 */
#include <gtest/gtest.h>

#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "app/UI/ViewController/ContentTabs/content_tabs_test_world.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

// The Recent tab: what its section keeps of the library's newest items, its placeholder tiles and the
// per-user history reset.
namespace recent_test {

using namespace tabs_test;

constexpr std::int64_t kMovie = 0x100, kSong = 0x1, kWebVideo = 0x2000;

// Items are dated day 100 unless extra says otherwise. The reset cases rely on this: a reset
// stored at 100 * 86400 seconds falls exactly on the default date, and one day more, 101 * 86400,
// is after it.
KZMediaItemPtr made(const std::string& title, const KZDevicePtr& device, std::int64_t type, ValueDictionary extra = {}) {
    return KZMediaItem::mediaItemWithProperties(TabsWorld::item(title, device, type, 100, std::move(extra)));
}

// Runs filterResults directly on a section built without a screen, so only the filter and the hero
// count decide the outcome. The result is in listed order, which lets the callers check positions
// as well as presence.
std::vector<std::string> kept(const std::vector<KZMediaItemPtr>& items, unsigned hero) {
    KZRecentCollectionViewSection section(nullptr);
    section.setNumberOfCellsInHeroSection(hero);
    return browsing_test::names(section.filterResults(std::vector<KZMediaEntityPtr>(items.begin(), items.end())));
}

// The action string also serves as the tile's name, so the expected lists can hold kCustomAction_
// constants next to ordinary titles.
KZMediaItemPtr placeholder(const std::string& action) {
    return KZMediaItem::mediaItemWithProperties(KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(
        action, NSDate::dateWithTimeIntervalSince1970(1000), KZLocalDeviceIdentifier, action));
}

// Writes the date straight into the defaults instead of going through resetCloudHistoryWithDate,
// which would also clear the play counts and dates of stored items.
void storeResetDate(double seconds) {
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::dateWithTimeIntervalSince1970(seconds)),
                                                      KZRecentActivityUtils::cloudHistoryResetDateKey());
}

TEST(RecentSectionTest, WhatEachKindOfItemNeedsToBeListed) {
    TabsWorld world("recent-kinds");
    // Stands for a device that is none of the phone, cloud, web and desktop ones, whose items each
    // have a condition to meet in the table below. Its never-played video is listed without one.
    auto server = world.devices.add(std::make_shared<RefreshCountingDevice>("world.server", KZDeviceType_PCMaster));
    const ValueDictionary playedOnce{{KZMediaItemPropertyPlayCount, Value(1)}};
    const ValueDictionary bookmarked{{KZMediaItemPropertyFlags, Value(KZMediaItemFlagBookmarked)}};
    // The table pairs location 4 with the music library, 8 with the camera roll and 1 with a
    // download. Of these three, only the download is listed without having been played.
    const ValueDictionary musicLibrary{{KZMediaItemPropertyLocalFileLocation, Value(4)}};
    struct Case {
        const char* name;
        KZMediaItemPtr item;
        bool listed;
    } cases[] = {
        {"a never-played song of the music library", made("song", world.phone, kSong, musicLibrary), false},
        {"the same song played once", made("song", world.phone, kSong, {{KZMediaItemPropertyLocalFileLocation, Value(4)},
                                                                        {KZMediaItemPropertyPlayCount, Value(1)}}), true},
        {"a never-played camera-roll video", made("roll", world.phone, kMovie, {{KZMediaItemPropertyLocalFileLocation, Value(8)}}), false},
        {"a downloaded video", made("download", world.phone, kMovie, {{KZMediaItemPropertyLocalFileLocation, Value(1)}}), true},
        {"a cloud video shared with the user, never played", made("shared", world.cloud, kMovie, {{KZMediaItemPropertyShareState, Value(4)}}), false},
        {"a cloud video of the user's own", made("own", world.cloud, kMovie), true},
        {"a bookmarked web video", made("bookmark", world.web, kWebVideo, bookmarked), true},
        {"a web video neither played nor bookmarked", made("web", world.web, kWebVideo), false},
        {"a desktop-server user's never-played video", made("desk", world.desktop, kMovie), false},
        {"a played desktop-server user's video", made("desk", world.desktop, kMovie, playedOnce), true},
        {"a video of a device of no listed kind", made("server", server, kMovie), true},
        {"a placeholder tile", placeholder(kCustomAction_RecordVideo), true},
    };
    // Each item is filtered alone, so neither the limit of 40 nor the hero order can hide it: a
    // result of 0 means the item itself was refused.
    for (const Case& c : cases) EXPECT_EQ(kept({c.item}, 3).size(), c.listed ? 1u : 0u) << c.name;

    // The reset date hides bookmarks dated on or before it and ordinary items without a date.
    storeResetDate(100 * 86400.0);
    struct ResetCase {
        const char* name;
        KZMediaItemPtr item;
        bool listed;
    } afterReset[] = {
        {"a bookmark dated on the reset", made("on", world.web, kWebVideo, bookmarked), false},
        {"a bookmark dated after it", made("after", world.web, kWebVideo,
                                           {{KZMediaItemPropertyFlags, Value(KZMediaItemFlagBookmarked)},
                                            {KZMediaItemPropertyLastModificationDate, Value(NSDate::dateWithTimeIntervalSince1970(101 * 86400.0))}}),
         true},
        {"a download without a date", [&] {
             // made() gives every item a date, so it has to be taken away afterwards. An item
             // without one counts as earlier than any reset, which is why this download is dropped
             // although downloads need no play.
             auto item = made("undated", world.phone, kMovie, {{KZMediaItemPropertyLocalFileLocation, Value(1)}});
             item->setLastModificationDate(std::nullopt);
             return item;
         }(), false},
        {"a played video, whatever its date", made("played", world.phone, kMovie, playedOnce), true},
    };
    // The played video is dated day 100, on the reset itself, and still stays: a play count above
    // zero is enough, because a reset through the library sets the counts back to zero.
    for (const ResetCase& c : afterReset) EXPECT_EQ(kept({c.item}, 3).size(), c.listed ? 1u : 0u) << c.name;
}

TEST(RecentSectionTest, FortyAtMostHeroCandidatesFirstAndAPlaceholderKeptInTheForty) {
    TabsWorld world("recent-limit");
    auto server = world.devices.add(std::make_shared<RefreshCountingDevice>("world.server", KZDeviceType_PCMaster));
    std::vector<KZMediaItemPtr> items;
    // Every video has been played, so none is refused for its kind and only the limit removes
    // items: v0 to v39 stay, v40 to v44 go.
    for (int i = 0; i < 45; ++i) items.push_back(made("v" + std::to_string(i), world.phone, kMovie, {{KZMediaItemPropertyPlayCount, Value(1)}}));
    auto listed = kept(items, 3);
    ASSERT_EQ(listed.size(), 40u);
    EXPECT_EQ(listed.back(), "v39");

    // A placeholder in place 43 takes place 40; the last ordinary item of the forty goes.
    items.insert(items.begin() + 42, placeholder(kCustomAction_ViewDevices));
    listed = kept(items, 3);
    // An assertion that ends the test on failure, since the lines after it index up to place 39
    // and would read past the end of a shorter list.
    ASSERT_EQ(listed.size(), 40u);
    EXPECT_EQ(listed[39], kCustomAction_ViewDevices);
    EXPECT_EQ(listed[38], "v38");

    // Two placeholders side by side after the forty both come into it, in their order.
    items.insert(items.begin() + 43, placeholder(kCustomAction_RecordVideo));
    listed = kept(items, 3);
    ASSERT_EQ(listed.size(), 40u);
    EXPECT_EQ(listed[38], kCustomAction_ViewDevices);
    EXPECT_EQ(listed[39], kCustomAction_RecordVideo);
    // Two of the forty places now belong to tiles, which leaves 38 for ordinary items: v0 to v37.
    EXPECT_EQ(listed[37], "v37");

    // Fewer hero candidates than hero places: the candidates lead, the rest follow in order.
    const std::vector<KZMediaItemPtr> mixed{made("s1", server, kMovie), made("s2", server, kMovie),
                                            made("played", world.phone, kMovie, {{KZMediaItemPropertyPlayCount, Value(1)}}),
                                            made("s3", server, kMovie)};
    // With three hero places and one candidate, the played video moves from third to first. The
    // server's videos are listed but are no candidates, so they fill the remaining places without
    // changing their own order.
    EXPECT_EQ(kept(mixed, 3), (std::vector<std::string>{"played", "s1", "s2", "s3"}));

    // A placeholder that would lead gives the large tile to the first ordinary item; the sign-up tile may lead.
    EXPECT_EQ(kept({placeholder(kCustomAction_RecordVideo), made("d", world.phone, kMovie, {{KZMediaItemPropertyLocalFileLocation, Value(1)}})}, 3),
              (std::vector<std::string>{"d", kCustomAction_RecordVideo}));
    // Same list shape as the check before, with only the action changed, so the different order
    // comes from the sign-up tile alone.
    EXPECT_EQ(kept({placeholder(kCustomAction_CloudSignIn), made("d", world.phone, kMovie, {{KZMediaItemPropertyLocalFileLocation, Value(1)}})}, 3),
              (std::vector<std::string>{kCustomAction_CloudSignIn, "d"}));
}

// Starts from an item with 3 plays and a date, so that both clearings can be seen, and from no
// stored date, so that the date found afterwards must come from this reset.
TEST(RecentHistoryTest, ResetClearsPlaysAndDatesThenStoresTheDateForThatUserOnly) {
    TabsWorld world("recent-reset");
    world.store({TabsWorld::item("walk", world.phone, kMovie, 10, {{KZMediaItemPropertyPlayCount, Value(3)}})});
    EXPECT_FALSE(KZRecentActivityUtils::cloudHistoryResetDate());
    bool done = false;
    NSErrorPtr error;
    const NSDate date = NSDate::dateWithTimeIntervalSince1970(5000);
    KZRecentActivityUtils::resetCloudHistoryWithDate(date, [&](const NSErrorPtr& failure) {
        error = failure;
        // Set last, so the error is already in place when the wait below ends.
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(error);
    EXPECT_EQ(KZRecentActivityUtils::cloudHistoryResetDate(), date);
    // Asks the library again after the reset, so the values checked are those it now holds and not
    // those of the item handed in.
    auto query = std::make_shared<KZMediaQuery>();
    NSErrorPtr queryError;
    auto items = world.library->executeQuery(*query, &queryError);
    ASSERT_TRUE(items);
    bool foundWalk = false;
    for (const auto& entity : *items)
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity); item && item->title() == "walk") {
            foundWalk = true;
            EXPECT_EQ(item->playCount(), 0);
            EXPECT_FALSE(item->lastModificationDate());
        }
    // Without this the loop would pass just as well if the item had vanished from the library.
    EXPECT_TRUE(foundWalk);
    // The key names the cloud user; another user's key holds nothing.
    EXPECT_EQ(KZRecentActivityUtils::cloudHistoryResetDateKey(), "cloudHistoryResetDate_");
    // The two keys differ only after the underscore, so a date stored for one user is not found
    // under another's.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("cloudHistoryResetDate_someone.else"));
}

// A library whose every query answers nothing, with the error given.
class FailingLibrary : public KZMediaLibrary {
public:
    // The error may be null, which makes a query that fails without giving a reason.
    explicit FailingLibrary(NSErrorPtr error) : error_(std::move(error)) {}
    // Answers from the main queue, not inside the call, so the caller has returned before its
    // completion runs. An absent result means failure, unlike an empty list, which would be a
    // successful query that found nothing. The lambda carries its own copy of the error and needs
    // nothing from the library by then.
    void executeQuery(const std::shared_ptr<KZMediaQuery>&, QueryCompletion completion) override {
        DispatchQueue::main()->async([completion = std::move(completion), error = error_] { completion(std::nullopt, error); });
    }

private:
    NSErrorPtr error_;
};

TEST(RecentHistoryTest, AFailedQueryReportsAnErrorAndStoresNoDate) {
    TabsWorld world("recent-reset-fails");
    const auto libraryError = NSError::errorWithDomain("test", 7, {});
    struct Case {
        const char* name;
        std::shared_ptr<KZMediaLibrary> library;
        NSErrorPtr expected;
    };
    // A null expected value means that the library supplied no error to compare with; the reset
    // must then report one of its own. Only the first case checks that the library's error is
    // passed on.
    for (const auto& [name, library, expected] : {Case{"with an error", std::make_shared<FailingLibrary>(libraryError), libraryError},
                                                  Case{"without an error", std::make_shared<FailingLibrary>(nullptr), nullptr},
                                                  Case{"no library", nullptr, nullptr}}) {
        // The reset takes no library argument and uses the installed one, so each case is set up
        // by swapping it; the last case installs null.
        browsing_test::LibraryInstaller::install(library);
        bool done = false;
        NSErrorPtr error;
        KZRecentActivityUtils::resetCloudHistoryWithDate(NSDate::dateWithTimeIntervalSince1970(5000), [&](const NSErrorPtr& failure) {
            error = failure;
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done; })) << name;
        ASSERT_TRUE(error) << name << ": a failure is never reported as success";
        if (expected) EXPECT_EQ(error, expected) << name;
        // Checked in every round: a date stored despite the failure would hide items whose play
        // counts were never cleared.
        EXPECT_FALSE(KZRecentActivityUtils::cloudHistoryResetDate()) << name;
    }
    // Puts the world's own library back in place of the last case's null one, before the world is
    // destroyed.
    browsing_test::LibraryInstaller::install(world.library);
}

TEST(RecentPlaceholderTest, TilesAreMadeOnceAndTheSignUpTileGoesAtSignIn) {
    TabsWorld world("recent-placeholders");
    // Lists the actions of the tiles now in the library, leaving out items without an action. The
    // list is sorted so that query order does not matter, and a failed query gives an empty list,
    // so a waiting caller simply tries again.
    auto count = [&] {
        auto query = std::make_shared<KZMediaQuery>();
        NSErrorPtr error;
        auto items = world.library->executeQuery(*query, &error);
        std::vector<std::string> actions;
        for (const auto& entity : items.value_or(std::vector<KZMediaEntityPtr>{}))
            if (auto action = KZCustomActionMediaItemUtils::customActionForMediaItem(std::dynamic_pointer_cast<KZMediaItem>(entity)))
                actions.push_back(*action);
        std::sort(actions.begin(), actions.end());
        return actions;
    };
    // Making the screen is enough for the tiles to appear; its view is never loaded here. The
    // variable is not used again but keeps the screen and its tab logic alive for the sign-in
    // below.
    auto grid = std::make_shared<KZRecentViewController_iPhone>();
    UITestEnvironment::drainMainRunLoop();
    ASSERT_TRUE(pumpUntil([&] { return count().size() == 5; })) << testing::PrintToString(count());
    EXPECT_EQ(count(), (std::vector<std::string>{kCustomAction_CloudSignIn, kCustomAction_RecordVideo, kCustomAction_ViewAllVideos,
                                                 kCustomAction_ViewDevices, kCustomAction_ViewWebVideos}));
    // A second tab logic makes none.
    auto again = std::make_shared<KZRecentViewController_iPad>();
    // There is no change to wait for when nothing should happen, so pending work is run to its end
    // and the count is then checked to be still 5.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(count().size(), 5u);
    // A sign-in removes the sign-up tile; a sign-out does not bring it back.
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedInToCloudNotification);
    // Polls because the removal need not be finished when the notification returns: five tiles
    // less the sign-up tile leave 4.
    ASSERT_TRUE(pumpUntil([&] { return count().size() == 4; })) << testing::PrintToString(count());
    NSNotificationCenter::defaultCenter().postNotificationName(KZCloudDeviceUserSignedOutFromCloudNotification);
    UITestEnvironment::drainMainRunLoop();
    // Compares the names and not just the count, which shows that the sign-up tile is the one that
    // went.
    EXPECT_EQ(count(), (std::vector<std::string>{kCustomAction_RecordVideo, kCustomAction_ViewAllVideos, kCustomAction_ViewDevices,
                                                 kCustomAction_ViewWebVideos}));
}

}  // namespace recent_test
