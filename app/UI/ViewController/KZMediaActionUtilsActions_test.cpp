/*
 * Runs the media actions against an ActionTestWorld, whose devices follow scripted answers and
 * whose records show the calls, transfers, banners and alerts that came out. A test typically
 * scripts a failure or a status, starts an action, pumps until the callback has run and compares
 * the records. The outcome structs count their calls, because reporting exactly once is a rule
 * that many of the tests check. The callbacks they hand out point back at them, so they have to
 * stay in place until the action has finished.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;
using Entities = KZMediaActionUtils::Entities;
using Actions = KZMediaActionUtils;

// The tests tell scripted errors apart by code, which shows that the device's own error came
// through and not one made by the action.
NSErrorPtr scriptedActionError(long code) { return NSError::errorWithDomain("test.scripted", code); }

// The outcome of one set action.
struct SetOutcome {
    // Counts the reports, so that a second one shows up even if it carries the same lists.
    int calls = 0;
    Entities succeeded, skipped, failed;
    std::vector<NSErrorPtr> errors;
    // Taken inside the callback, since only there does DispatchQueue::current() give the reporting
    // queue. queued() leaves it unset.
    DispatchQueuePtr queue;

    KZMediaActionUtils::SetCompletion completion() {
        // Captures this as a pointer: the SetOutcome must outlive the action and must not be moved
        // in the meantime.
        return [this](const Entities& s, const Entities& k, const Entities& f, const std::vector<NSErrorPtr>& e) {
            ++calls;
            succeeded = s;
            skipped = k;
            failed = f;
            errors = e;
            queue = DispatchQueue::current();
        };
    }
    KZMediaActionUtils::QueueCompletion queued() {
        return [this](const Entities& s, const Entities& k) {
            ++calls;
            succeeded = s;
            skipped = k;
        };
    }
};

// The outcome of one single-item action.
struct SingleOutcome {
    int calls = 0;
    NSErrorPtr error;
    KZMediaActionUtils::ErrorHandler handler() {
        return [this](const NSErrorPtr& e) {
            ++calls;
            error = e;
        };
    }
};

class MediaActionsTest : public ::testing::Test {
protected:
    // Puts the location into extra, overwriting one given there. In these tests an item at
    // location 1 can be deleted from the phone and uploaded, while one at 4 can't.
    KZMediaItemPtr phoneItem(const std::string& title, int location, ValueDictionary extra = {}) {
        extra[KZMediaItemPropertyLocalFileLocation] = location;
        return world.item(world.phone, title, std::move(extra));
    }
    // Joins title and message with a bar, so an alert without a title gives a text that starts
    // with the bar.
    static std::vector<std::string> alertTexts() {
        std::vector<std::string> texts;
        for (const auto& alert : ActionTestWorld::alerts()) texts.push_back(alert->title() + "|" + alert->message());
        return texts;
    }

    // Google Test builds a new fixture, and so a new world, for each test. Within one test the
    // records add up unless the test clears them.
    ActionTestWorld world{"media-actions"};
};

TEST_F(MediaActionsTest, AVirtualItemDeletedFromPhoneAndCloudWithRecentRemoval) {
    // The two copies are joined into one virtual item, and each can be deleted by its device.
    // Three answers are awaited: two deletions and the play-count step, which has nothing to reset
    // here. Only the cloud's answer is an error, and its code 7 has to survive the two nulls in
    // whatever order they come.
    auto phoneCopy = phoneItem("clip", 1, {{KZMediaItemPropertyGlobalPersistentID, "g"}});
    auto cloudCopy = world.item(world.cloud, "clip", {{KZMediaItemPropertyGlobalPersistentID, "g"}});
    auto both = ActionTestWorld::virtualItem({phoneCopy, cloudCopy});
    world.cloud->script.failures["deleteEntities"] = scriptedActionError(7);
    SingleOutcome outcome;
    Actions::deleteMediaItem(both, {world.phone, world.cloud}, KZMediaDeleteOptionDeleteFromAll, true, outcome.handler());
    EXPECT_EQ(outcome.calls, 0) << "the completion runs later";
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome.calls > 0; }));
    // Another pump after the first report gives a surplus one the chance to arrive before the
    // count is checked.
    ActionTestWorld::pump();
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 7);
    // Sorted because the order in which the copies are visited isn't part of the check.
    std::sort(world.calls.begin(), world.calls.end());
    EXPECT_EQ(world.calls, (std::vector<std::string>{
                               "cloud.deleteEntities clip from root item=delete_from_all collection=remove_from_collection",
                               "phone.deleteMediaItem clip"}));

    // Nothing to do: no copy on the devices and no removal from Recent.
    SingleOutcome idle;
    // The item is on the phone and only the desktop is given, so no answer is owed; completion
    // still has to run, without an error.
    Actions::deleteMediaItem(phoneCopy, {world.desktop}, KZMediaDeleteOptionDeleteFromAll, false, idle.handler());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return idle.calls > 0; }));
    EXPECT_EQ(idle.calls, 1);
    EXPECT_FALSE(idle.error);
}

TEST_F(MediaActionsTest, RecentRemovalOfMusicLibraryItemsAndTheBookmarkService) {
    // The phone can't delete these songs, so each goes through the Recent steps and two answers
    // are awaited: the play-count save and the bookmark. Only a bookmarked song depends on the
    // service status; one without a bookmark succeeds under all three statuses.
    const struct {
        const char* what;
        int status;
        bool bookmarked;
        const char* error;
        bool unbookmarks;
    } cases[] = {
        {"service up, not bookmarked", 0, false, nullptr, false},
        {"service up, bookmarked", 0, true, nullptr, true},
        {"service down, not bookmarked", 1, false, nullptr, false},
        {"nobody signed in, not bookmarked", 2, false, nullptr, false},
        {"service down, bookmarked", 1, true, "Bookmark API unavailable at the moment", false},
        {"nobody signed in, bookmarked", 2, true, "Bookmark API unavailable at the moment", false},
    };
    for (const auto& c : cases) {
        world.calls.clear();
        world.webVideo->status = c.status;
        // The play count starts at 3 so that the later check for 0 proves a reset.
        auto song = phoneItem("song", 4, {{KZMediaItemPropertyPlayCount, 3}, {KZMediaItemPropertyFlags, c.bookmarked ? 1 : 0}});
        SingleOutcome outcome;
        Actions::deleteMediaItem(song, {world.phone}, KZMediaDeleteOptionDeleteFromAll, true, outcome.handler());
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome.calls > 0; })) << c.what;
        ActionTestWorld::pump();
        EXPECT_EQ(outcome.calls, 1) << c.what;
        EXPECT_EQ(song->playCount(), 0) << c.what;
        EXPECT_EQ(outcome.error ? outcome.error->localizedDescription() : "", c.error ? c.error : "") << c.what;
        // The web video device is reached only for a bookmarked song with the service up. The
        // empty list in the other cases also shows that no phone deletion was tried.
        EXPECT_EQ(world.calls, c.unbookmarks ? std::vector<std::string>{"webVideo.setBookmarked song NO"} : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(MediaActionsTest, SuccessMessagesByCountAndKind) {
    auto first = world.item(world.cloud, "First");
    auto second = world.item(world.cloud, "Second");
    auto collection = world.collection(world.cloud, "Trips", {});
    // A lone collection uses the same label as a lone item. With two entities the kind decides:
    // two items take the video text, an item with a collection the general one, both with the
    // number 2.
    const struct {
        Entities entities;
        std::optional<std::string> message;
    } cases[] = {
        {{first}, KZLocalizedFormat("MIAC_DELETE_SUCCESS_SINGLE", {Value("First")})},
        {{collection}, KZLocalizedFormat("MIAC_DELETE_SUCCESS_SINGLE", {Value("Trips")})},
        {{first, second}, KZLocalizedFormat("MIAC_DELETE_SUCCESS_MULTI_VIDEO", {Value(2)})},
        {{first, collection}, KZLocalizedFormat("MIAC_DELETE_SUCCESS_MULTI_ITEM", {Value(2)})},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Actions::successNotificationMessageWithEntities(c.entities, "MIAC_DELETE_SUCCESS_SINGLE",
                                                                  "MIAC_DELETE_SUCCESS_MULTI_ITEM",
                                                                  "MIAC_DELETE_SUCCESS_MULTI_VIDEO"),
                  c.message);
    }
    // The loop builds its expected texts with KZLocalizedFormat as well, so it would not notice a
    // wrong string or placeholder. These two literals pin the English wording.
    EXPECT_EQ(*cases[0].message, "\"First\" was deleted.");
    EXPECT_EQ(*cases[2].message, "2 videos were deleted.");
}

TEST_F(MediaActionsTest, CollectionDeletesReportWithBannersAndAlerts) {
    auto trips = world.collection(world.cloud, "Trips", {});
    auto pets = world.collection(world.cloud, "Pets", {});
    auto food = world.collection(world.cloud, "Food", {});

    Actions::deleteCollections({trips}, KZMediaDeleteOptionDeleteFromAll);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::banners().empty(); }));
    EXPECT_EQ(ActionTestWorld::banners(), (std::vector<std::string>{"\"Trips\" was deleted."}));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"cloud.deleteCollection Trips delete_from_all"}));

    Actions::deleteCollections({trips, pets, food}, KZMediaDeleteOptionRemoveFromCollection);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return ActionTestWorld::banners().size() == 2; }));
    EXPECT_EQ(ActionTestWorld::banners().back(), KZLocalizedFormat("MIAC_DELETE_SUCCESS_MULTI_COLL", {Value(3)}));

    // Trips and Food fail while Pets succeeds: one alert for each failure, and no banner for the
    // deletion that worked.
    world.cloud->script.failures["deleteCollection Trips"] = scriptedActionError(1);
    world.cloud->script.failures["deleteCollection Food"] = scriptedActionError(2);
    Actions::deleteCollections({trips, pets, food}, KZMediaDeleteOptionRemoveFromCollection);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return ActionTestWorld::alerts().size() == 2; }));
    ActionTestWorld::pump();
    const std::string failure = NSLocalizedString("MI_DELETE_COLLECTION") + "|" + NSLocalizedString("MI_DELETE_COLLECTION_FAIL");
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{failure, failure}));
    EXPECT_EQ(ActionTestWorld::banners().size(), 2u) << "no banner after a failure";
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
}

TEST_F(MediaActionsTest, RemovingFromACollectionPicksItsBannerByItemOption) {
    auto clip = world.item(world.cloud, "Clip");
    auto trips = world.collection(world.cloud, "Trips", {clip});
    // The banner is picked by the item option. Only the third case has two different options, so
    // it alone would show them being swapped on the way to deleteEntities.
    const struct {
        int collectionOption, itemOption;
        std::string banner;
        std::string call;
    } cases[] = {
        {1, 1, "\"Clip\" was removed from the collection.", "item=remove_from_collection collection=remove_from_collection"},
        {2, 2, "\"Clip\" was deleted.", "item=delete_from_all collection=delete_from_all"},
        {1, 3, NSLocalizedString("MI_DELETE_COLLECTION_ITEMS_DONE"), "item=delete_only_orphans collection=remove_from_collection"},
    };
    for (const auto& c : cases) {
        world.calls.clear();
        Actions::deleteFromCollection({clip}, trips, c.collectionOption, c.itemOption);
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !ActionTestWorld::banners().empty() && ActionTestWorld::banners().back() == c.banner; }))
            << c.banner;
        EXPECT_EQ(world.calls, (std::vector<std::string>{"cloud.deleteEntities Clip from Trips " + c.call}));
    }
    world.cloud->script.failures["deleteEntities"] = scriptedActionError(3);
    const std::size_t shown = ActionTestWorld::banners().size();
    Actions::deleteFromCollection({clip}, trips, 1, 1);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return !ActionTestWorld::alerts().empty(); }));
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{NSLocalizedString("MI_DELETE_COLLECTION_ITEMS") + "|" +
                                                      NSLocalizedString("MI_DELETE_COLLECTION_ITEMS_FAIL")}));
    EXPECT_EQ(ActionTestWorld::banners().size(), shown);
}

TEST_F(MediaActionsTest, BookmarkToggleSignsInFirstWhenNobodyIs) {
    auto web = world.item(world.webVideo, "Talk");
    // Leads toggleBookmark into its sign-in path, which it takes at status 2.
    world.signInToCloud(false);
    SingleOutcome cancelled;
    Actions::toggleBookmark(true, web, world.root, cancelled.handler());
    ASSERT_EQ(world.signInScreens.size(), 1u);
    EXPECT_EQ(world.signInContexts, (std::vector<int>{0}));
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(world.root->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->modalPresentationStyle(), UIModalPresentationFormSheet);
    // Cancelling goes directly to completion: the error has the cancel code, nothing reaches the
    // web video device and no alert comes up.
    world.signInScreens[0]->finish(KZCloudAccountResultCancelled);
    ActionTestWorld::pump();
    ASSERT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.error->domain(), "WebVideoDevice");
    EXPECT_EQ(cancelled.error->code(), 2);
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
    EXPECT_TRUE(world.calls.empty());

    SingleOutcome signedIn;
    Actions::toggleBookmark(true, web, world.root, signedIn.handler());
    ASSERT_EQ(world.signInScreens.size(), 2u);
    // Has to come before the screen finishes, because finishing runs the callback that sets the
    // bookmark.
    world.signInToCloud(true);
    world.signInScreens[1]->finish(KZCloudAccountResultSignedIn);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return signedIn.calls > 0; }));
    EXPECT_FALSE(signedIn.error);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"webVideo.setBookmarked Talk YES"}));
    EXPECT_EQ(ActionTestWorld::banners(), (std::vector<std::string>{NSLocalizedString("MI_POPUP_BOOKMARK_ADDED")}));
}

TEST_F(MediaActionsTest, BookmarkToggleFailures) {
    auto web = world.item(world.webVideo, "Talk");
    // Status 1 is neither 0 nor 2, so the action answers before it returns, which is why no pump
    // is needed, and passes the status on as the error code.
    world.webVideo->status = 1;
    SingleOutcome unavailable;
    Actions::toggleBookmark(false, web, world.root, unavailable.handler());
    ASSERT_EQ(unavailable.calls, 1);
    EXPECT_EQ(unavailable.error->code(), 1);
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"|" + NSLocalizedString("MI_POPUP_BOOKMARK_UNAVAILABLE")}));
    ActionTestWorld::pressAlertButton("SH_OK");

    world.webVideo->status = 0;
    world.webVideo->script.failures["setBookmarked"] = scriptedActionError(9);
    SingleOutcome failed;
    Actions::toggleBookmark(false, web, world.root, failed.handler());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return failed.calls > 0; }));
    EXPECT_EQ(failed.error->code(), 9);
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"|" + NSLocalizedString("MI_POPUP_BOOKMARK_REMOVE_FAILED")}));
    EXPECT_TRUE(ActionTestWorld::banners().empty());
    Actions::toggleBookmark(true, web, world.root, nullptr);
    ActionTestWorld::pump();
}

TEST_F(MediaActionsTest, TheUploadWalkReportsOnceWithFullListsInEitherOrder) {
    // The report must carry the full lists whether the refused item comes first or last. A walk
    // that reported as soon as its first item was settled would leave the other one out.
    auto refused = phoneItem("B", 4);
    for (bool allowedFirst : {true, false}) {
        // A fresh item each time: a queued upload stands in the way of another.
        auto allowed = phoneItem(allowedFirst ? "A1" : "A2", 1);
        const Entities order = allowedFirst ? Entities{allowed, refused} : Entities{refused, allowed};
        world.transfers.requests.clear();
        SetOutcome outcome;
        Actions::uploadMediaEntities(KZMediaEntityActionSet::actionSetWithEntities(order), outcome.queued());
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.succeeded, (Entities{allowed}));
        EXPECT_EQ(outcome.skipped, (Entities{refused}));
        ASSERT_EQ(world.transfers.requests.size(), 1u);
        EXPECT_EQ(world.transfers.requests[0].destination, world.cloud);
        EXPECT_EQ(world.transfers.requests[0].purpose, 0);
    }

    auto cloudItem = world.item(world.cloud, "C");
    world.cloud->script.answers["canReUploadMediaItem"] = [&](const KZMediaItemPtr& item) { return item == cloudItem; };
    world.transfers.requests.clear();
    SetOutcome reupload;
    // The script allows cloudItem only, so a single transfer is queued, and it carries the quality
    // 5 as an additional property.
    Actions::reUploadMediaEntities(KZMediaEntityActionSet::actionSetWithEntities({cloudItem, refused}), 5, reupload.queued());
    EXPECT_EQ(reupload.calls, 1);
    EXPECT_EQ(reupload.succeeded, (Entities{cloudItem}));
    ASSERT_EQ(world.transfers.requests.size(), 1u);
    EXPECT_EQ(world.transfers.requests[0].purpose, KZDeviceMediaTransferPurposeReupload);
    EXPECT_EQ(world.transfers.requests[0].additionalProperties.at(KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey),
              Value(5));

    // Nothing allowed: one report at once, everything skipped.
    SetOutcome none;
    Actions::uploadMediaEntities(KZMediaEntityActionSet::actionSetWithEntities({refused}), none.queued());
    EXPECT_EQ(none.calls, 1);
    EXPECT_TRUE(none.succeeded.empty());
    EXPECT_EQ(none.skipped, (Entities{refused}));

    Actions::downloadMediaItem(cloudItem);
    // The refused upload queued nothing, so the list still holds just the re-upload and the
    // download comes second.
    ASSERT_EQ(world.transfers.requests.size(), 2u);
    EXPECT_EQ(world.transfers.requests[1].destination, world.phone);
}

TEST_F(MediaActionsTest, SetActionsReportOnceOnTheCallersSerialQueue) {
    auto shared = world.item(world.cloud, "Shared", {{KZMediaItemPropertyShareState, 2}});
    auto failing = world.item(world.cloud, "Failing", {{KZMediaItemPropertyShareState, 2}});
    auto ownFile = phoneItem("Own", 1);
    world.cloud->script.failures["unshareMediaItem Failing"] = scriptedActionError(4);
    auto set = KZMediaEntityActionSet::actionSetWithEntities({shared, ownFile, failing});
    // A queue other than the main one, so that a report on the wrong queue shows up in the
    // comparisons below.
    auto queue = DispatchQueue::create("test.media.actions.serial");

    SetOutcome unshare;
    SetOutcome deleted;
    // Atomic because the callbacks raise it on the serial queue while the test's own thread polls
    // it.
    std::atomic<int> finished{0};
    // Both actions start from a block on the queue, since they are expected to report on the queue
    // they were called from.
    queue->async([&] {
        // One set gives different lists for the two actions. Unsharing skips the phone item and
        // fails on one cloud item; deletion from the phone takes just the phone item and skips
        // both cloud ones.
        Actions::unshareMediaEntities(set, [&](const Entities& s, const Entities& k, const Entities& f,
                                               const std::vector<NSErrorPtr>& e) {
            unshare.completion()(s, k, f, e);
            ++finished;
        });
        Actions::deleteMediaEntities(set, {world.phone}, KZMediaDeleteOptionDeleteFromAll, false,
                                     [&](const Entities& s, const Entities& k, const Entities& f,
                                         const std::vector<NSErrorPtr>& e) {
                                         deleted.completion()(s, k, f, e);
                                         ++finished;
                                     });
    });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return finished == 2; }));
    // finished is raised inside the callback. An empty sync on the serial queue waits until the
    // block that ran it has ended.
    queue->sync([] {});
    ActionTestWorld::pump();
    EXPECT_EQ(unshare.calls, 1);
    EXPECT_EQ(unshare.queue, queue);
    EXPECT_EQ(unshare.succeeded, (Entities{shared}));
    EXPECT_EQ(unshare.skipped, (Entities{ownFile}));
    EXPECT_EQ(unshare.failed, (Entities{failing}));
    ASSERT_EQ(unshare.errors.size(), 1u);
    EXPECT_EQ(unshare.errors[0]->code(), 4);
    EXPECT_EQ(deleted.calls, 1);
    EXPECT_EQ(deleted.queue, queue);
    EXPECT_EQ(deleted.succeeded, (Entities{ownFile}));
    EXPECT_EQ(deleted.skipped, (Entities{shared, failing}));
}

TEST_F(MediaActionsTest, SenderAndShareActionsGoToTheCloud) {
    auto received = world.item(world.cloud, "Received", {{KZMediaItemPropertyShareState, 4}, {KZMediaItemPropertyFlags, 2}});
    world.addSender(received, "friend@example.org");
    NSUserDefaults::standardUserDefaults()->setBool(true, "enableSaveToMyCloud");
    auto set = KZMediaEntityActionSet::actionSetWithEntities({received});
    SetOutcome watched, blocked, copied;
    Actions::markMediaEntitiesAsWatched(set, watched.completion());
    Actions::blockSenderForMediaEntities(set, true, blocked.completion());
    Actions::copyMediaEntitiesToMyCloud(set, copied.completion());
    SingleOutcome block, unblock, senders;
    // An empty participant list is still passed on to the cloud, where the call is recorded with a
    // 0.
    Actions::blockSenderForMediaShareParticipants({}, block.handler());
    Actions::unblockSenderForMediaShareParticipants({}, unblock.handler());
    Actions::updateShareSendersWithCompletion(senders.handler());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return watched.calls && blocked.calls && copied.calls && senders.calls; }));
    for (const auto* outcome : {&watched, &blocked, &copied}) EXPECT_EQ(outcome->succeeded, (Entities{received}));
    // Compared unsorted, so the calls have to reach the cloud in the order in which the actions
    // were started.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"cloud.markMediaItemAsWatched Received",
                                                     "cloud.blockMediaItemSenders Received removing",
                                                     "cloud.copyEntityToMyCloudAccount Received", "cloud.blockShareParticpants 0",
                                                     "cloud.unblockShareParticpants 0", "cloud.updateShareSenders"}));
}

}  // namespace
